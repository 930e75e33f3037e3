/*
 * Shows live loudness readings and whole-show loudness readings in a panel with two sections. The
 * free functions turn raw readings into texts and colours. Values that are not finite, or at or
 * below -99, print as "-". Integrated loudness is green within 1 LU of the chosen target and amber
 * otherwise, and true peak above -1 dBTP is red. setPlaying takes the live levels and readings and
 * repaints only the bars and the reading cells whose text or colour changed, while setWholeShow
 * stores a measurement and repaints everything. Painting and the repaint areas both come from
 * layOut, which derives every rectangle from the current size.
 */
#include "ui/MeterPanel.h"

#include "ui/Drawing.h"
#include "ui/PanelKit.h"
#include "ui/Palette.h"

#include <cmath>

namespace vl::ui
{
namespace
{
constexpr float noValue = -99.0f; // readings at or below this have no value yet
// Linear levels at or below this, which is -60 dB, draw no bar or peak mark.
constexpr float smallestLevel = 0.001f;
constexpr float redPeak = 0.891f; // about -1 dBFS
constexpr float scaleDb = 60.0f;  // the bars' scale runs from -60 to 0 dB
// Combo box ids are the target plus 100, because ids must be non-zero and the targets are
// negative; -14 becomes id 86.
constexpr int targetIdOffset = 100;

const char* const playingTitle = "PLAYING";
const char* const playingSubtitle = "what you hear, before the volume knob";
const char* const wholeTitle = "WHOLE SHOW";
const char* const wholeSubtitle = "the timed mix, start to end, as it exports";

juce::String withUnit (float value, const char* unit)
{
    // The value with one decimal and the unit, e.g. "-14.2 LUFS"; a missing value gives "-".
    return hasLoudness (value) ? formatFixed (value, 1) + unit : juce::String ("-");
}

// A section header's row off the top of the area, and the gap under it.
juce::Rectangle<int> takeSectionRow (juce::Rectangle<int>& area)
{
    // Each take is capped by what is left, so a short area yields an empty row rather than a
    // negative one.
    const auto row = area.removeFromTop (std::min (24, area.getHeight()));
    area.removeFromTop (std::min (6, area.getHeight()));
    return row;
}

// A level in dB on the scale: 0 dB at top, -60 dB at top + height.
float scaleY (float db, float top, float height)
{
    // -60 dB or lower lands at the bottom and 0 dB or higher at the top. -6 dB on a 200 px scale:
    // (54 / 60) = 0.9, so it sits 0.1 × 200 = 20 px down.
    return top + (1.0f - juce::jlimit (0.0f, 1.0f, (db + scaleDb) / scaleDb)) * height;
}

float levelDb (float linear)
{
    // Floors at -60 dB. A zero level gives log10's minus infinity, which the max also turns into
    // -60.
    return std::max (-scaleDb, 20.0f * std::log10 (linear));
}
} // namespace

bool hasLoudness (float lufs)
{
    // Serves as the test for a missing reading: NaN, infinities and anything at or below the -99
    // sentinel all count as having no value.
    return std::isfinite (lufs) && lufs > noValue;
}

juce::String formatLufs (float lufs)
{
    return withUnit (lufs, " LUFS");
}

juce::String formatDbtp (float dbtp)
{
    return withUnit (dbtp, " dBTP");
}

juce::String formatLoudnessRange (float lu)
{
    // Loudness range has no sentinel check, so any finite value shows, 0 included.
    return std::isfinite (lu) ? formatFixed (lu, 1) + " LU" : juce::String ("-");
}

juce::String formatToTarget (float integratedLufs, int targetLufs)
{
    if (! hasLoudness (integratedLufs))
        return "-";
    // The text gives the gain needed to reach the target, so the sign is flipped. Integrated -17
    // against -14 gives d = -3, shown as "+3" with one decimal and " dB". Within 0.05 of the
    // target it reads "on it".
    const double d = (double) integratedLufs - targetLufs;
    if (std::abs (d) < 0.05)
        return "on it";
    const auto text = formatFixed (-d, 1);
    // Positive texts get an explicit "+"; negative ones already carry their "-".
    return (text.startsWithChar ('-') ? text : "+" + text) + " dB";
}

juce::Colour loudnessVerdictColour (float integratedLufs, int targetLufs)
{
    if (! hasLoudness (integratedLufs))
        return palette::text;
    // Within 1 LU, inclusive, is green: -15 against -14 is green, -15.1 is amber.
    return std::abs ((double) integratedLufs - targetLufs) <= 1.0 ? palette::green : palette::amber;
}

juce::Colour truePeakColour (float dbtp)
{
    // Red only strictly above -1 dBTP. Infinite or NaN peaks stay in the text colour.
    return dbtp > -1.0f && std::isfinite (dbtp) ? palette::red : palette::text;
}

juce::Colour peakMarkColour (float peak)
{
    // Peak marks turn red from linear 0.891, which is the same -1 dB line where the bar's red
    // segment starts.
    return peak >= redPeak ? palette::red : lightGrey;
}

std::array<MeterReading, 5> playingReadings (const LoudnessReadings& r, int targetLufs)
{
    // Reading i is drawn in layOut's cells[i]; five readings fill two rows of two and one lone
    // cell. LRA stays "-" until there is an integrated value.
    return { { { "Short-term", formatLufs (r.shortTerm), palette::text },
               { "Momentary", formatLufs (r.momentary), palette::text },
               { "Integrated", formatLufs (r.integrated), loudnessVerdictColour (r.integrated, targetLufs) },
               { "True peak", formatDbtp (r.truePeakDb), truePeakColour (r.truePeakDb) },
               { "LRA", hasLoudness (r.integrated) ? formatLoudnessRange (r.loudnessRange) : juce::String ("-"),
                 palette::text } } };
}

std::vector<MeterReading> wholeShowReadings (const MeterPanel::WholeShow& show, int targetLufs)
{
    // An unmeasured show gives no readings, which drawWholeShow takes as the sign to draw only the
    // note.
    if (! show.measured)
        return {};
    std::vector<MeterReading> readings{
        { "Integrated", formatLufs (show.integrated), loudnessVerdictColour (show.integrated, targetLufs) },
        { "True peak", formatDbtp (show.truePeak), truePeakColour (show.truePeak) },
        { "LRA", formatLoudnessRange (show.loudnessRange), palette::text },
        { "Max short-term", formatLufs (show.maxShortTerm), palette::text },
        { "Max momentary", formatLufs (show.maxMomentary), palette::text },
    };
    // The distance to the target is added only once there is an integrated value, which makes six
    // readings: two full rows of three.
    if (hasLoudness (show.integrated))
        readings.push_back ({ "To the target", formatToTarget (show.integrated, targetLufs),
                              loudnessVerdictColour (show.integrated, targetLufs) });
    return readings;
}

juce::String wholeShowNote (const MeterPanel::WholeShow& show)
{
    // While measuring, a show that was already measured keeps its readings, and this note is shown
    // under them.
    if (! show.measured)
        return show.measuring ? "Measuring..." : "Nothing to measure yet.";
    return show.measuring ? "(measuring the change...)" : "";
}

const std::vector<MeterTarget>& meterTargets()
{
    // Built once on first use; the combo box items and their ids come from this list.
    static const std::vector<MeterTarget> targets{ { -14, "-14 LUFS (streaming)" },
                                                   { -16, "-16 LUFS (podcast)" },
                                                   { -19, "-19 LUFS (podcast, mono)" },
                                                   { -23, "-23 LUFS (EBU R128)" },
                                                   { -24, "-24 LUFS (ATSC A/85)" } };
    return targets;
}

//==============================================================================
MeterPanel::MeterPanel()
{
    setOpaque (true);
    setUpPanelHeader (*this, header, "Meter");

    resetButton.setButtonText ("Reset");
    resetButton.setTooltip ("Start Playing's integrated loudness and true peak again.");
    resetButton.setWantsKeyboardFocus (false);
    resetButton.onClick = [this]
    {
        if (onReset)
            onReset();
    };
    addAndMakeVisible (resetButton);

    for (const auto& t : meterTargets())
        targetBox.addItem (t.text, t.lufs + targetIdOffset);
    // Shows the initial target without calling onChange, so onTargetChanged does not fire during
    // construction.
    targetBox.setSelectedId (target + targetIdOffset, juce::dontSendNotification);
    targetBox.setTooltip ("The loudness you're aiming for: the integrated loudness shows green within 1 LU of it.");
    targetBox.setWantsKeyboardFocus (false);
    targetBox.onChange = [this]
    {
        const int id = targetBox.getSelectedId();
        // Id 0 means nothing is selected; the target stays as it was.
        if (id == 0)
            return;
        target = id - targetIdOffset;
        // The whole panel repaints because the integrated and to-target texts and colours depend
        // on the target.
        repaint();
        if (onTargetChanged)
            onTargetChanged (target);
    };
    addAndMakeVisible (targetBox);
}

MeterPanel::~MeterPanel() = default;

void MeterPanel::setWholeShow (const WholeShow& measurement)
{
    wholeShow = measurement;
    repaint();
}

MeterPanel::Playing MeterPanel::getPlaying() const
{
    Playing p;
    // Rebuilt from the stored fields on every call; setPlaying and areasChangedBy compare incoming
    // values against this.
    p.readings = { momentary, shortTerm, integrated, loudnessRange, truePeak };
    p.levelL = levelL;
    p.levelR = levelR;
    p.peakL = peakL;
    p.peakR = peakR;
    return p;
}

namespace
{
bool differs (float a, float b)
{
    // NaN is unequal to itself, so two NaNs are treated as the same here; without that check, a
    // NaN reading would count as moved on every call.
    return a != b && ! (std::isnan (a) && std::isnan (b));
}

bool barsDiffer (const MeterPanel::Playing& a, const MeterPanel::Playing& b)
{
    return differs (a.levelL, b.levelL) || differs (a.levelR, b.levelR) || differs (a.peakL, b.peakL)
        || differs (a.peakR, b.peakR);
}

bool readingsDiffer (const LoudnessReadings& a, const LoudnessReadings& b)
{
    return differs (a.momentary, b.momentary) || differs (a.shortTerm, b.shortTerm) || differs (a.integrated, b.integrated)
        || differs (a.loudnessRange, b.loudnessRange) || differs (a.truePeakDb, b.truePeakDb);
}
} // namespace

void MeterPanel::setPlaying (const Playing& playing)
{
    // The window's timer calls this every 16 ms. Moving level bars cost a repaint and nothing more;
    // the readings' texts are made only when a reading moved.
    const auto before = getPlaying();
    const bool barsMoved = barsDiffer (before, playing);
    const bool readingsMoved = readingsDiffer (before.readings, playing.readings);
    if (! barsMoved && ! readingsMoved)
        return;

    juce::RectangleList<int> changed;
    // The changed cells must be found before the fields below are overwritten, because
    // areasChangedBy compares against the stored values.
    if (readingsMoved)
        changed = areasChangedBy (playing);

    momentary = playing.readings.momentary;
    shortTerm = playing.readings.shortTerm;
    integrated = playing.readings.integrated;
    loudnessRange = playing.readings.loudnessRange;
    truePeak = playing.readings.truePeakDb;
    levelL = playing.levelL;
    levelR = playing.levelR;
    peakL = playing.peakL;
    peakR = playing.peakR;

    // The bar column repaints whole whenever any level or peak moved.
    if (barsMoved)
        repaint (layOut().bars);
    for (const auto& area : changed)
        repaint (area);
}

juce::RectangleList<int> MeterPanel::areasChangedBy (const Playing& playing) const
{
    // Compares against the values stored now, so it is only meaningful before setPlaying stores
    // the new ones.
    const auto before = getPlaying();
    const auto layout = layOut();
    juce::RectangleList<int> changed;

    if (barsDiffer (before, playing))
        changed.add (layout.bars);

    if (readingsDiffer (before.readings, playing.readings))
    {
        // Cells are compared by formatted text and colour, so a change hidden by the one-decimal
        // display, such as -14.21 to -14.23, repaints no cell.
        const auto old = playingReadings (before.readings, target);
        const auto now = playingReadings (playing.readings, target);
        for (size_t i = 0; i < now.size(); ++i)
            if (! (old[i] == now[i]))
                changed.add (layout.cells[i]);
    }
    return changed;
}

//==============================================================================
void MeterPanel::resized()
{
    // 16 px margins on each side. The header takes its width first; the 64 px reset button goes
    // flush right, and the target box, up to 200 px wide, sits left of it with an 8 px gap.
    const int w = std::max (0, getWidth() - 32);
    const int headerWidth = panelHeaderWidth (header, w);
    header.setBounds (16, 10, headerWidth, 36);

    int rest = w - headerWidth;
    const int resetSlot = std::min (64, rest);
    // With under 64 px left, the slot shrinks but the button keeps 64 px and stays centred on the
    // slot, reaching past it on both sides.
    resetButton.setBounds (16 + w - resetSlot + (resetSlot - 64) / 2, 14, 64, 28);
    rest -= resetSlot;
    const int gap = std::min (8, rest);
    rest -= gap;
    const int boxWidth = std::min (200, rest);
    targetBox.setBounds (16 + w - resetSlot - gap - boxWidth, 14, boxWidth, 28);
}

MeterPanel::Layout MeterPanel::layOut() const
{
    Layout l;
    // The same 16 px margins as in resized; the content starts 58 px down, under the header row.
    const int w = std::max (0, getWidth() - 32);
    juce::Rectangle<int> area (16, 58, w, std::max (0, getHeight() - 58));

    l.playingHeader = takeSectionRow (area);
    const int h = area.getHeight();
    // The Playing block takes half the remaining height, kept between 170 and 260 px and never
    // more than is available. 500 px left gives 250, and 700 gives 260.
    auto block = area.removeFromTop (std::min (h, juce::jlimit (170, 260, h / 2)));

    auto readings = block;
    // A column of up to 84 px for the dB labels and the two 16 px bars, which drawBars places 40
    // and 60 px from its left.
    l.bars = readings.removeFromLeft (std::min (84, readings.getWidth()));
    // The scale runs from 8 px below the block's top to 6 px above its bottom.
    l.barsTop = (float) block.getY() + 8.0f;
    l.barsHeight = std::max (0.0f, (float) block.getBottom() - 6.0f - l.barsTop);

    readings.removeFromLeft (std::min (16, readings.getWidth()));
    // Readings sit in two columns, and the third row has only its left cell, so cells holds five
    // rectangles, one per reading.
    const int c = readings.getWidth() / 2;
    for (int row = 0; row < 3; ++row)
    {
        auto cells = readings.removeFromTop (std::min (60, readings.getHeight()));
        l.cells[row * 2] = cells.removeFromLeft (c);
        if (row < 2)
            l.cells[row * 2 + 1] = cells;
    }

    // A 16 px gap between the Playing block and the whole-show header.
    area.removeFromTop (std::min (16, area.getHeight()));
    l.wholeHeader = takeSectionRow (area);
    l.wholeArea = area;
    return l;
}

//==============================================================================
void MeterPanel::lookAndFeelChanged()
{
    // The cached title widths were measured with the old look's fonts, so they are dropped and
    // measured again on the next paint.
    titleWidths.clear();
}

void MeterPanel::paint (juce::Graphics& g)
{
    g.fillAll (palette::bg);
    g.setColour (palette::line);
    drawOpenFrame (g, getLocalBounds());

    const auto layout = layOut();
    drawSectionHeader (g, layout.playingHeader, playingTitle, playingSubtitle);
    drawBars (g, layout);

    // The same readings that areasChangedBy compares, so a repainted cell shows exactly the change
    // that caused the repaint.
    const auto readings = playingReadings (getPlaying().readings, target);
    for (size_t i = 0; i < readings.size(); ++i)
        drawReading (g, layout.cells[i], readings[i].label, readings[i].value, readings[i].colour);

    drawSectionHeader (g, layout.wholeHeader, wholeTitle, wholeSubtitle);
    drawWholeShow (g, layout.wholeArea);
}

void MeterPanel::drawSectionHeader (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& title,
                                    const juce::String& subtitle)
{
    const juce::Font titleFont (15.0f, juce::Font::bold);
    // Each title's width is measured once and cached, with 10 px added before the subtitle; the
    // subtitle gets the rest of the row.
    auto cached = titleWidths.find (title);
    if (cached == titleWidths.end())
        cached = titleWidths.emplace (title, juce::roundToInt (titleFont.getStringWidthFloat (title)) + 10).first;

    g.setFont (titleFont);
    g.setColour (lightGrey);
    g.drawText (title, row.removeFromLeft (std::min (row.getWidth(), cached->second)), juce::Justification::centredLeft,
                false);

    g.setFont (juce::Font (14.0f));
    g.setColour (palette::dim);
    g.drawText (subtitle, row, juce::Justification::centredLeft, true);
}

void MeterPanel::drawReading (juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& label,
                              const juce::String& value, juce::Colour colour) const
{
    g.setFont (juce::Font (15.0f));
    g.setColour (palette::dim);
    // A cell is a 20 px label line over a 30 px value line, each cut to whatever height the cell
    // has.
    g.drawText (label, cell.removeFromTop (std::min (20, cell.getHeight())), juce::Justification::centredLeft, true);

    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.setColour (colour);
    g.drawText (value, cell.removeFromTop (std::min (30, cell.getHeight())), juce::Justification::centredLeft, true);
}

void MeterPanel::drawBars (juce::Graphics& g, const Layout& layout) const
{
    const auto column = layout.bars;
    const float t = layout.barsTop, h = layout.barsHeight;
    const auto y = [t, h] (float db) { return scaleY (db, t, h); };

    g.setFont (juce::Font (13.0f));
    g.setColour (palette::dim);
    for (const int db : { 0, -6, -12, -24, -36, -48, -60 })
        g.drawText (juce::String (db), column.getX(), juce::roundToInt (y ((float) db)) - 7, 30, 14,
                    juce::Justification::centredRight, false);

    // Fixed fractions of the scale that equal scaleY for these levels: -6 dB is 6/60 of the way
    // down and -1 dB is 1/60.
    const float y6 = t + 0.1f * h;  // -6 dB
    const float y1 = t + h / 60.0f; // -1 dB
    const auto drawBar = [&] (int x, float level, float peak, const char* name)
    {
        const auto fx = (float) x;
        g.setColour (palette::track);
        g.fillRect (juce::Rectangle<float> (fx, t, 16.0f, h));

        // The bar fills green from the bottom up to -6 dB, amber from -6 to -1 dB and red above
        // that, each part cut at the level's height. A level of 0.5 is -6.02 dB, just under the
        // amber line, so the bar is all green.
        if (level > smallestLevel)
        {
            const float yl = y (levelDb (level));
            const auto fill = [&] (juce::Colour colour, float from, float to)
            {
                g.setColour (colour);
                g.fillRect (juce::Rectangle<float> (fx, from, 16.0f, std::max (0.0f, to - from)));
            };
            fill (palette::green, std::max (y6, yl), t + h);
            if (yl < y6)
                fill (palette::amber, std::max (y1, yl), y6);
            if (yl < y1)
                fill (palette::red, yl, y1);
        }
        if (peak > smallestLevel)
        {
            g.setColour (peakMarkColour (peak));
            // A 2 px mark centred on the peak's height, red from -1 dB up.
            g.fillRect (x, juce::roundToInt (y (levelDb (peak))) - 1, 16, 2);
        }

        g.setFont (juce::Font (13.0f));
        g.setColour (palette::dim);
        // The channel letter sits just under the scale.
        g.drawText (name, x, juce::roundToInt (t + h) + 1, 16, 14, juce::Justification::centred, false);
    };
    // Placing the bars 40 and 60 px into the column leaves room for the 30 px wide dB labels at
    // its left.
    drawBar (column.getX() + 40, levelL, peakL, "L");
    drawBar (column.getX() + 60, levelR, peakR, "R");
}

void MeterPanel::drawWholeShow (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto note = wholeShowNote (wholeShow);
    const auto readings = wholeShowReadings (wholeShow, target);
    // No readings means no measurement yet, so only the note is shown, at 16 px.
    if (readings.empty())
    {
        g.setFont (juce::Font (16.0f));
        g.setColour (palette::dim);
        g.drawText (note, area.removeFromTop (std::min (26, area.getHeight())), juce::Justification::centredLeft, true);
        return;
    }

    // Rows of three cells: the first two a third of the width each, the last the rest.
    const int third = area.getWidth() / 3;
    juce::Rectangle<int> row;
    for (size_t i = 0; i < readings.size(); ++i)
    {
        if (i % 3 == 0)
            row = area.removeFromTop (std::min (60, area.getHeight()));
        // The third cell takes whatever is left of the row, including the remainder of the
        // division by three.
        const auto cell = i % 3 == 2 ? row : row.removeFromLeft (std::min (third, row.getWidth()));
        drawReading (g, cell, readings[i].label, readings[i].value, readings[i].colour);
    }

    // The note, if there is one, goes under the last row, e.g. while a change is being measured.
    if (note.isNotEmpty())
    {
        g.setFont (juce::Font (14.0f));
        g.setColour (palette::dim);
        g.drawText (note, area.removeFromTop (std::min (20, area.getHeight())), juce::Justification::centredLeft, true);
    }
}

} // namespace vl::ui
