// TOwned<T>: the owning pointer for objects of the component model. It frees its object with
// Free, as every component must be freed (BeforeDestruction first, then delete), when it
// goes out of scope, also when an exception or a failed test assertion leaves the scope
// early.
//
//   TOwned<TForm> form = MakeOwned<TForm>(nullptr);
//   TOwned<TForm> dialog(CreateMessageDialog(...));  // adopts an object made elsewhere
//
// Own only objects without an owner (or free it before the owner goes): an owner frees its
// components itself.
#pragma once

#include "Classes.h"

#include <memory>
#include <utility>

struct TFreeObject {
    void operator()(TObject* obj) const {
        if (obj)
            obj->Free();
    }
};

template <class T> using TOwned = std::unique_ptr<T, TFreeObject>;

// Create<T>(args...) held by a TOwned.
template <class T, class... Args> TOwned<T> MakeOwned(Args&&... args) {
    return TOwned<T>(Create<T>(std::forward<Args>(args)...));
}
