#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vl
{

/** The value that would stand at index count / 2 of the sorted values (the upper middle for an even
    count); values must not be empty. */
template <typename T>
T upperMedian (std::vector<T> values)
{
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

} // namespace vl
