/*
 * Writes debug dumps as whole files, tests paths and makes directories, reporting failure as
 * false. The functions share no state, and a file opened here is closed before its function
 * returns. The two dump functions replace the content of an existing file and do not create
 * missing parent folders.
 */
#include "file_utils.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "remosaic_log.h"

namespace remosaic {

bool dumpText(const char* path, const char* text) {
  if (text == nullptr) return false;
  FILE* file = fopen(path, "w");
  if (file == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_UTILS, REMOSAIC_LOG_ERROR, "dumpText", 36, "failed to open() : %s",
                 path);
    return false;
  }
  fprintf(file, "%s\n", text);
  fclose(file);
  REMOSAIC_LOG(REMOSAIC_MODULE_UTILS, REMOSAIC_LOG_DEBUG, "dumpText", 42, "dump file : %s", path);
  return true;
}

bool dumpBinary(const char* path, const void* data, uint64_t size) {
  // Tested before fopen, so an empty dump does not truncate a file that is already there.
  if (data == nullptr || size == 0) return false;
  FILE* file = fopen(path, "wb");
  if (file == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_UTILS, REMOSAIC_LOG_ERROR, "dumpBinary", 52,
                 "failed to open() : %s", path);
    return false;
  }
  const size_t written = fwrite(data, 1, size, file);
  REMOSAIC_LOG(REMOSAIC_MODULE_UTILS, REMOSAIC_LOG_DEBUG, "dumpBinary", 57, "wrote %lu/%lu bytes",
               static_cast<unsigned long>(written), static_cast<unsigned long>(size));
  fclose(file);
  REMOSAIC_LOG(REMOSAIC_MODULE_UTILS, REMOSAIC_LOG_DEBUG, "dumpBinary", 59, "dump file : %s", path);
  return true;
}

bool exist(const char* path) {
  struct stat info;
  if (stat(path, &info) == 0) return true;
  // Saved first, since the property reads inside the log macro may change errno before strerror
  // gets it.
  const int error = errno;
  REMOSAIC_LOG(REMOSAIC_MODULE_UTILS, REMOSAIC_LOG_DEBUG, "exist", 67, "error : %s",
               strerror(error));
  return false;
}

// mkdir also fails when the directory already exists, so false does not mean that it is missing.
bool makeDirectory(const char* path) {
  if (mkdir(path, 0700) == 0) return true;
  const int error = errno;
  REMOSAIC_LOG(REMOSAIC_MODULE_UTILS, REMOSAIC_LOG_DEBUG, "makeDirectory", 75, "error : %s",
               strerror(error));
  return false;
}

}  // namespace remosaic
