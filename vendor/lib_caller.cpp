#include "lib_caller.h"

#include <dlfcn.h>

#include <cstring>

#include "capability.h"
#include "remosaic_log.h"

namespace remosaic {

char machineName[4];

namespace {

const char kAlreadyInitialized[] = "mLibHandle already was initialized!";

}  // namespace

// Takes the loader's pending error text, if any. The text is copied: the
// loader's buffer is freed or reused by its next call (a failed lookup is
// followed by dlclose), so mError must not point into it.
static void takeLoaderError(LibCaller& caller) {
  const char* text = dlerror();
  if (text == nullptr) {
    caller.mError = nullptr;
    return;
  }
  std::strncpy(caller.mErrorText, text, sizeof(caller.mErrorText) - 1);
  caller.mErrorText[sizeof(caller.mErrorText) - 1] = '\0';
  caller.mError = caller.mErrorText;
}

// Looks `name` up in the open library. A lookup has failed when the loader
// reports an error, not when the address is null.
template <typename Entry>
static bool lookUp(LibCaller& caller, const char* name, Entry& entry) {
  dlerror();  // drop any stale message, so that only this lookup's one counts
  entry = reinterpret_cast<Entry>(dlsym(caller.mLibHandle, name));
  takeLoaderError(caller);
  return caller.mError == nullptr;
}

bool LibCaller::init(const char* libname, int capability) {
  if (mLibHandle != nullptr) {
    mError = kAlreadyInitialized;
    return true;
  }

  const char* machine = "CPU";
  if ((capability & CAPABILITY_GPU) != 0) {
    machine = "GPU";
  } else if ((capability & CAPABILITY_HVX) != 0) {
    machine = "HVX";
  }
  std::memcpy(machineName, machine, sizeof(machineName));

  REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_DEBUG, "init", 69, "libname : %s", libname);
  mLibHandle = dlopen(libname, RTLD_NOW | RTLD_NODELETE);
  takeLoaderError(*this);
  if (mLibHandle == nullptr) return false;

  // The crosstalk-only mode binds nothing.
  if ((capability & CAPABILITY_XTC_GAINMAP_ONLY) != 0) return true;

  const char* processName =
      (capability & CAPABILITY_RUN_4PIXELPROC) != 0 ? "Run_4pixelproc" : "Run4pixelproc_v2";
  if (lookUp(*this, "Initialize_run4pixel", mInitializeEntry) &&
      lookUp(*this, processName, mProcessEntry) &&
      lookUp(*this, "DeInitialize_run4pixel", mDeinitializeEntry)) {
    return true;
  }

  // No partly bound library survives; mError keeps the loader's text.
  dlclose(mLibHandle);
  mLibHandle = nullptr;
  mInitializeEntry = nullptr;
  mProcessEntry = nullptr;
  mDeinitializeEntry = nullptr;
  return false;
}

void LibCaller::cleanup() {
  if (mLibHandle == nullptr) return;
  dlclose(mLibHandle);
  mLibHandle = nullptr;
  mInitializeEntry = nullptr;
  mProcessEntry = nullptr;
  mDeinitializeEntry = nullptr;
}

const char* LibCaller::error() const {
  return mError;
}

void LibCaller::deinitCowork(int capability) {
  if ((capability & CAPABILITY_XTC_GAINMAP_ONLY) != 0) return;
  if (mDeinitializeEntry != nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_DEBUG, "deinitCowork", 621,
                 "Calling DeInitialize_run4pixel");
    mDeinitializeEntry();
  } else {
    REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_ERROR, "deinitCowork", 624,
                 "DeInitialize_run4pixel is nullptr function ");
  }
}

}  // namespace remosaic
