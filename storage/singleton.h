// Process-wide lazily created instance of T, fetched without locking.
#pragma once

#include <cstring>
#include <new>

#include "export.h"

namespace remosaic {

template <typename T>
class REMOSAIC_EXPORT Singleton {
 public:
  // Creates the instance on first use: a non-throwing allocation, zero-filled,
  // then constructed. A failed allocation is stored as null and retried at the
  // next fetch.
  static T* getInstance() {
    if (mInst != nullptr) return mInst;
    void* memory = ::operator new(sizeof(T), std::nothrow);
    if (memory != nullptr) {
      std::memset(memory, 0, sizeof(T));
      try {
        mInst = new (memory) T();
      } catch (...) {
        // A constructor that throws must not leak its memory.
        ::operator delete(memory);
        throw;
      }
    } else {
      mInst = nullptr;
    }
    return mInst;
  }

  // Destroys the instance, if any; the next fetch creates a new one.
  static void destroyInstance() {
    delete mInst;
    mInst = nullptr;
  }

  // An instantiation over a hidden type is hidden as well, whatever the
  // template's own visibility. A singleton whose pointer must be exported
  // declares an explicit specialization of mInst with REMOSAIC_EXPORT next to
  // its type and defines it in one source file.
  static T* mInst;
};

template <typename T>
T* Singleton<T>::mInst = nullptr;

}  // namespace remosaic
