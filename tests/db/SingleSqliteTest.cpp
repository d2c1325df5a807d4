/*
 * Checks in the running process that liblinphone and the SDK use one and the same SQLite, the
 * keyed one from libsqlcipher. A started core and an encrypted database come first, so that both
 * sides are loaded and have used their database layers before anything is scanned. The scan then
 * visits the loaded objects, finds the relocation tables through the dynamic section and counts,
 * per object, where its sqlite3_* imports point. The test compares those definers with the library
 * that a global symbol lookup finds. The relocation types are those of x86-64, so the scan fits
 * that platform only.
 */
#include "TempDir.h"
#include "db/GenericDatabase.h"

#include <gtest/gtest.h>
#include <linphone/core.h>
#include <linphone/factory.h>
#include <sqlcipher/sqlite3.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace vantorel {
namespace {

using test::TempDir;

// For every loaded object, where its bound imports of sqlite3_* functions point:
// object path -> path of the object that defines the bound function -> count.
using Bindings = std::map<std::string, std::map<std::string, int>>;

// The "?" stands for an address in no known object. It is no library's path, so such a binding
// fails the comparison in the test instead of building a string from a null name.
std::string objectAt(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "?";
}

// Relocations that the dynamic linker filled in hold the bound address; a slot that
// still points into its own object waits for lazy binding and is left out.
void scanRelocations(const dl_phdr_info* object, const ElfW(Rela) * relocations, size_t size,
                     const ElfW(Sym) * symbols, const char* names, Bindings& bindings) {
    const std::string self = object->dlpi_name;
    // The size comes from the dynamic section in bytes, not entries: 240 bytes of 24-byte entries
    // make 10 rounds.
    for (size_t i = 0; i < size / sizeof(ElfW(Rela)); ++i) {
        const auto type = ELF64_R_TYPE(relocations[i].r_info);
        // In these two kinds the slot holds the plain address of the symbol: one serves calls
        // through the PLT, the other addresses read from the GOT. Other kinds may add an offset or
        // name no symbol, so their slots could not be looked up this way.
        if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) {
            continue;
        }
        const ElfW(Sym)& symbol = symbols[ELF64_R_SYM(relocations[i].r_info)];
        // An undefined section index marks a symbol that the object imports. The 8 is the length
        // of "sqlite3_", so the comparison is one of prefixes.
        if (symbol.st_shndx != SHN_UNDEF || std::strncmp(names + symbol.st_name, "sqlite3_", 8) != 0) {
            continue;
        }
        // r_offset counts from the load address: an object at 0x7f0000000000 with offset 0x4018
        // has its slot at 0x7f0000004018, and the pointer stored there is the bound function.
        const void* target = *reinterpret_cast<void* const*>(object->dlpi_addr + relocations[i].r_offset);
        const std::string definer = objectAt(target);
        if (definer != self) {
            ++bindings[self][definer];
        }
    }
}

// Returns 0 on every path, because any other value ends dl_iterate_phdr and the objects after this
// one would go unseen.
int collectBindings(dl_phdr_info* object, size_t, void* data) {
    if (object->dlpi_name == nullptr || object->dlpi_name[0] == '\0' ||
        std::strstr(object->dlpi_name, "linux-vdso") != nullptr) {
        return 0; // the program itself (linked with the SDK) and the kernel's object
    }
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        if (object->dlpi_phdr[i].p_type == PT_DYNAMIC) {
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(object->dlpi_addr + object->dlpi_phdr[i].p_vaddr);
        }
    }
    if (dynamic == nullptr) {
        return 0;
    }
    // The dynamic linker has relocated these addresses in place, except in objects whose
    // dynamic section is read-only.
    const auto address = [object](ElfW(Addr) value) {
        // A value below the load address can only be an offset that was left as linked, so the
        // base is added; a value at or above it is already absolute and adding the base again
        // would point outside the object.
        return value < object->dlpi_addr ? value + object->dlpi_addr : value;
    };
    // The entries of the dynamic section come in no fixed order, so the tables and sizes are
    // gathered first and scanned afterwards. A tag that is absent leaves its null or zero.
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela)* rela = nullptr;
    const ElfW(Rela)* plt = nullptr;
    size_t relaSize = 0;
    size_t pltSize = 0;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr)); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(address(entry->d_un.d_ptr)); break;
        case DT_RELA: rela = reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr)); break;
        case DT_RELASZ: relaSize = entry->d_un.d_val; break;
        case DT_JMPREL: plt = reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr)); break;
        case DT_PLTRELSZ: pltSize = entry->d_un.d_val; break;
        default: break;
        }
    }
    if (symbols == nullptr || names == nullptr) {
        return 0;
    }
    auto& bindings = *static_cast<Bindings*>(data);
    // Both tables are needed: slots for calls usually stand in the PLT table, while imports bound
    // through the GOT stand in the general one.
    if (rela != nullptr) {
        scanRelocations(object, rela, relaSize, symbols, names, bindings);
    }
    if (plt != nullptr) {
        scanRelocations(object, plt, pltSize, symbols, names, bindings);
    }
    return 0;
}

// A started liblinphone core with its chat database in the folder; no account, no
// proxy, SIP on a random UDP port only.
class LinphoneCoreInProcess {
public:
    // The settings must be in the config before the core is created from it. Port -1 asks for a
    // random port and 0 turns the transport off, so parallel runs do not compete for a fixed port.
    explicit LinphoneCoreInProcess(const std::string& folder) {
        LinphoneFactory* factory = linphone_factory_get();
        linphone_factory_set_top_resources_dir(factory, "/usr/share"); // belr/grammars
        linphone_factory_set_data_dir(factory, folder.c_str());
        linphone_factory_set_config_dir(factory, folder.c_str());
        LinphoneConfig* config = linphone_factory_create_config(factory, (folder + "/linphonerc").c_str());
        linphone_config_set_string(config, "storage", "backend", "sqlite3");
        linphone_config_set_string(config, "storage", "uri", (folder + "/linphone.db").c_str());
        linphone_config_set_int(config, "sip", "sip_port", -1);
        linphone_config_set_int(config, "sip", "sip_tcp_port", 0);
        linphone_config_set_int(config, "sip", "sip_tls_port", 0);
        linphone_config_set_int(config, "video", "capture", 0);
        linphone_config_set_int(config, "video", "display", 0);
        core = linphone_factory_create_core_with_config_3(factory, config, nullptr);
        linphone_config_unref(config);
        linphone_core_start(core);
        // liblinphone does its work inside iterate calls, so without these rounds the started core
        // would make no progress.
        for (int i = 0; i < 10; ++i) {
            linphone_core_iterate(core);
        }
    }
    ~LinphoneCoreInProcess() {
        linphone_core_stop(core);
        linphone_core_unref(core);
    }
    LinphoneCoreInProcess(const LinphoneCoreInProcess&) = delete;
    LinphoneCoreInProcess& operator=(const LinphoneCoreInProcess&) = delete;

private:
    LinphoneCore* core = nullptr;
};

TEST(SingleSqliteTest, LiblinphoneAndTheSdkShareTheKeyedSqlite) {
    // Declared first and therefore destroyed last: the folder outlives the core and the database
    // that keep files in it.
    TempDir dir;
    const LinphoneCoreInProcess core(dir.path());
    ASSERT_TRUE(std::filesystem::exists(dir.file("linphone.db"))); // its database layer ran
    const std::string key = "x'00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF'";
    GenericDatabase db(dir.file("sdk.sqlite"), "CREATE TABLE t(x);", SecureBytes(key.begin(), key.end()), false);

    // Finds the first definition in the global search order. That says nothing about a library
    // that bound its imports elsewhere, which is why the relocations are scanned as well.
    const std::string keyed = objectAt(reinterpret_cast<const void*>(dlsym(RTLD_DEFAULT, "sqlite3_libversion")));
    EXPECT_NE(keyed.find("libsqlcipher"), std::string::npos) << keyed;
    EXPECT_EQ(objectAt(reinterpret_cast<const void*>(&sqlite3_libversion)), keyed);
    EXPECT_STREQ(sqlite3_libversion(), SQLITE_VERSION);
    EXPECT_FALSE(getFirstRowText(db.executeQuery("PRAGMA cipher_version"), "cipher_version").empty());

    Bindings bindings;
    dl_iterate_phdr(collectBindings, &bindings);
    // The loop below also passes on an empty map; this count keeps a scan that found nothing from
    // looking like success.
    int liblinphoneSide = 0;
    for (const auto& [object, definers] : bindings) {
        for (const auto& [definer, count] : definers) {
            SCOPED_TRACE(object);
            EXPECT_EQ(definer, keyed) << count << " sqlite3_* imports bound elsewhere";
            if (object.find("liblinphone") != std::string::npos || object.find("soci_sqlite3") != std::string::npos) {
                liblinphoneSide += count;
            }
        }
    }
    EXPECT_GT(liblinphoneSide, 0); // the scan did see liblinphone's database layer
}

} // namespace
} // namespace vantorel
