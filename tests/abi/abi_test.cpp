// The dynamic symbols of the shipped libremosaic.so, and a host in C that
// uses only its public header.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

extern "C" {
size_t c_host_init_param_size(void);
int c_host_refused_init(void);
int c_host_uniform_cycle(void);
}

namespace {

// What the camera stack and the vendor library may use of the library.
const std::set<std::string> kInterface = {
    // The C interface.
    "remosaic_init",
    "remosaic_gainmap_gen",
    "remosaic_process_param_set",
    "remosaic_process_gain_set",
    "remosaic_process",
    "remosaic_deinit",
    "remosaic_debug",
    // Global functions outside it.
    "printVersion()",
    "remosaic_init_impl()",
    "remosaic_gainmap_gen_impl()",
    "remosaic_process_param_set_impl()",
    "remosaic_process_gain_set_impl()",
    "remosaic_process_impl(unsigned char*, unsigned long, unsigned char*, unsigned long)",
    "remosaic_deinit_impl()",
    // Data.
    "remosaic::remosaic_module_name",
    "e_remosaic_bayer_order_map[abi:cxx11]",
    "e_remosaic_pack_type_map[abi:cxx11]",
    "remosaic::Dump::mDirPath",
    "remosaic::Dump::mFileName",
    "remosaic::machineName",
    "remosaic::cam_capability",
    "typeinfo for RemosaicException",
    "typeinfo name for RemosaicException",
    "remosaic::Singleton<remosaic::ArgumentsStorage>::mInst",
    "remosaic::Singleton<remosaic::RemosaicWrapperService>::mInst",
    "remosaic::Singleton<remosaic::RemosaicProxy<remosaic::RemosaicWrapperService> >::mInst",
    // Operations that other modules may call.
    "remosaic::configure_lib0()",
    "remosaic::RemosaicServer::cleanup()",
    "remosaic::RemosaicServer::dbgPrint(char const*)",
};

struct Symbol {
  char type;
  std::string name;
};

// The defined dynamic symbols, as the toolchain's nm lists them demangled.
bool definedSymbols(std::vector<Symbol>* symbols, std::string* error) {
  const std::string command =
      std::string("'") + REMOSAIC_NM + "' -DC --defined-only '" + REMOSAIC_LIBRARY_FILE + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *error = "cannot run: " + command;
    return false;
  }
  char line[4096];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // "<address> <type> <name>", the name possibly with blanks.
    const size_t first = text.find(' ');
    if (first == std::string::npos || first + 3 > text.size()) continue;
    symbols->push_back({text[first + 1], text.substr(first + 3)});
  }
  const int status = pclose(pipe);
  if (status != 0) {
    *error = command + " failed with status " + std::to_string(status);
    return false;
  }
  return true;
}

TEST(ExportedAbi, LibraryDefinesExactlyItsInterface) {
  std::vector<Symbol> symbols;
  std::string error;
  ASSERT_TRUE(definedSymbols(&symbols, &error)) << error;

  std::set<std::string> exported;
  for (const Symbol& symbol : symbols) {
    exported.insert(symbol.name);
    EXPECT_EQ(1u, kInterface.count(symbol.name))
        << "exported but not part of the interface: " << symbol.type << " " << symbol.name;
    // A throw inside the vendor library is caught by this library: the type
    // information is shared, weak, across both.
    if (symbol.name == "typeinfo for RemosaicException") {
      EXPECT_EQ('V', symbol.type);
    }
  }
  for (const std::string& name : kInterface) {
    EXPECT_EQ(1u, exported.count(name)) << "missing from the dynamic symbols: " << name;
  }
}

TEST(ExportedAbi, HostInCUsesThePublicHeader) {
  EXPECT_EQ(28u, c_host_init_param_size());
  EXPECT_EQ(-1, c_host_refused_init());
  // 0, or the number of the step of the cycle that failed.
  EXPECT_EQ(0, c_host_uniform_cycle());
}

}  // namespace
