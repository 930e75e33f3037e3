// Writes every picture of the gallery as a PNG into the folder named on the command line, after
// removing the PNGs an earlier run left there; with --list it prints the file names instead.

#include "tests/support/ui/Gui.h"
#include "tests/support/ui/Pictures.h"
#include "tests/tools/gallery/Gallery.h"
#include "ui/Palette.h"

#include <iostream>
#include <set>

int main (int argc, char** argv)
{
    // Exactly one argument is accepted. With none, or with more than one, the string stays empty
    // and the usage line is printed with exit code 2.
    const juce::String argument = argc == 2 ? argv[1] : "";
    if (argument.isEmpty())
    {
        std::cerr << "usage: velmora_gallery <folder> | --list\n";
        return 2;
    }

    // This object lives until main returns, so every picture is built, painted and destroyed
    // inside its scope.
    vl::test::ScopedGui gui;
    const auto& pictures = vl::gallery::allPictures();

    // Names are checked before any file is touched, so a duplicate ends the run with nothing
    // deleted or written. Being a sorted set, it also gives --list alphabetical order rather than
    // registration order.
    std::set<juce::String> names;
    for (const auto& picture : pictures)
    {
        if (! names.insert (picture.fileName()).second)
        {
            std::cerr << "velmora_gallery: two pictures named " << picture.fileName() << "\n";
            return 1;
        }
    }

    if (argument == "--list")
    {
        for (const auto& name : names)
            std::cout << name << "\n";
        return 0;
    }

    // A relative argument is resolved against the working directory; an absolute one is used as
    // given.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    if (! folder.createDirectory())
    {
        std::cerr << "velmora_gallery: can't make " << folder.getFullPathName() << "\n";
        return 1;
    }
    // Only PNGs directly in the folder are deleted; subfolders and other files stay.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.png"))
        old.deleteFile();

    int failures = 0;
    for (const auto& picture : pictures)
    {
        auto component = picture.make();
        const auto image = vl::test::paintComponent (*component, vl::ui::palette::bg);

        const auto file = folder.getChildFile (picture.fileName());
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // The comma expression flushes before the status is read, so a failed write to disk counts
        // too. The checks run left to right and stop at the first one that fails.
        if (! out.openedOk() || ! png.writeImageToStream (image, out) || (out.flush(), out.getStatus().failed()))
        {
            std::cerr << "velmora_gallery: couldn't write " << file.getFullPathName() << "\n";
            ++failures;
        }
    }

    // A failed picture does not stop the loop. The number printed is the pictures actually
    // written, and the exit code is 1 if any failed.
    std::cout << "velmora_gallery: " << pictures.size() - (size_t) failures << " pictures in "
              << folder.getFullPathName() << "\n";
    return failures == 0 ? 0 : 1;
}
