#pragma once

#include <cstdlib>
#include <memory>

namespace stillwick {

template <typename T> struct XcbFree {
    void operator()(T *p) const { std::free(p); }
};

// An xcb reply or event, which xcb hands over to be freed with free().
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree<T>>;

} // namespace stillwick
