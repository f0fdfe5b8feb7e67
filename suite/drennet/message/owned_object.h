#pragma once

#include <glib-object.h>

#include <memory>

// A GObject (GMime's and libgsf's objects) released with its owner.
template <typename T>
struct object_release {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using owned_object = std::unique_ptr<T, object_release<T>>;
