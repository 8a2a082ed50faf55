// fuzz_support.h - what the fuzz targets share: the input written out as a real
// file (the reader takes paths, never memory), and a check that aborts with a
// message so libFuzzer keeps the input that broke a property.
#ifndef READER_FUZZ_SUPPORT_H
#define READER_FUZZ_SUPPORT_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Aborts with the failed property and where it was checked.
#define FUZZ_CHECK(condition)                                                   \
    do {                                                                        \
        if (!(condition)) {                                                     \
            fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, \
                    #condition);                                                \
            abort();                                                            \
        }                                                                       \
    } while (0)

// A folder of this process's own under TMPDIR (or /tmp), made on first use and
// removed with its files at exit.
inline const std::string& scratch_folder()
{
    static std::string folder;
    if (folder.empty()) {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") +
                              "/reader-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        folder = pattern;
        atexit([] {
            for (const char* name : {"/text.txt", "/text.txt.bm", "/text.txt.bm.tmp", "/target"})
                unlink((folder + name).c_str());
            rmdir((folder + "/text.txt.bm.tmp").c_str());
            rmdir(folder.c_str());
        });
    }
    return folder;
}

// Replaces the scratch file named name with size bytes of data; returns its path.
inline std::string write_scratch_file(const char* name, const uint8_t* data, size_t size)
{
    std::string path = scratch_folder() + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(fclose(file) == 0);
    return path;
}

inline void remove_scratch_file(const char* name)
{
    unlink((scratch_folder() + "/" + name).c_str());
}

// The reader prints a line or three for every document it opens; at fuzzing
// speed that is only noise, and libFuzzer reports on standard error anyway.
inline void silence_standard_output()
{
    if (freopen("/dev/null", "w", stdout) == nullptr)
        abort();
}

#endif
