// The binding of the closed vendor remosaic library and the calls into it.
#pragma once

#include "export.h"

namespace remosaic {

struct Run4pixelInitInput;
struct Run4pixelInitInOut;
struct Run4pixelProcParam;
struct Run4pixelProcOutput;

using InitializeEntry = int (*)(Run4pixelInitInput*, void* portBuffer, Run4pixelInitInOut*);
using ProcessEntry = int (*)(Run4pixelProcParam*, void* portBuffer, Run4pixelProcOutput*);
using DeinitializeEntry = int (*)();

// "CPU", "HVX" or "GPU", set before the vendor library is opened.
extern REMOSAIC_EXPORT char machineName[4];

// Lives zero-filled inside the request server; no constructor.
class LibCaller {
 public:
  // Opens `libname` and resolves the entry points the capability word asks
  // for; true also when a library is already open.
  bool init(const char* libname, int capability);
  // Closes the library if one is open.
  void cleanup();
  // Last error text: the loader's message, or null after a successful init.
  const char* error() const;
  // Calls the library's teardown entry (not in the crosstalk-only mode).
  void deinitCowork(int capability);
  // Builds the gain-map records from the argument storage and calls
  // Initialize_run4pixel.
  void runGainmapGen(int capability);
  // Builds the processing records from the argument storage and calls the
  // processing entry. A RemosaicException of the vendor library passes through.
  void runRemosaic(int capability);

  const char* mError;
  InitializeEntry mInitializeEntry;
  ProcessEntry mProcessEntry;
  DeinitializeEntry mDeinitializeEntry;
  void* mLibHandle;
  // Owned copy of the loader's last message, which names the library's path.
  char mErrorText[4096 + 256];
};

}  // namespace remosaic
