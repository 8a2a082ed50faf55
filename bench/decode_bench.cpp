// decode_bench.cpp - decoding throughput of whole files, forward against
// backward, for read_char and read_paragraph. Every file named after the
// Google Benchmark flags gets four benchmarks; bytes/s is the figure, so a
// backward walk can be set beside the forward one over the same bytes.
// Generating the files is bench/make-texts' job, reading the results
// bench/measure-decode's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "document.h"

// The byte offset of the file's last character, where a backward walk over
// the whole file starts. Found from the bytes, not with read_char, so that a
// run counting read_char's instructions counts the walk alone.
static StreamPos last_char_start(Document* document)
{
    FILE* stream = document->stream;
    if (fseeko(stream, 0, SEEK_END) != 0)
        return -1;
    const StreamPos size = stream_tell(document);
    StreamPos last = size - 1;
    switch (document->encoding_kind) {
    case ENCODING_UTF16:
        last = size - 2;
        break;
    case ENCODING_UTF32:
        last = size - 4;
        break;
    case ENCODING_UTF8:
        // Back over continuation bytes to the lead byte, three at most.
        for (int i = 0; i < 3 && last > 0; ++i) {
            stream_seek(document, last);
            if ((getc(stream) & 0xC0) != 0x80)
                break;
            --last;
        }
        break;
    default:
        break;
    }
    return last < 0 ? 0 : last;
}

// Walks the whole file in direction, one step() call at a time, until a step
// reports the end (forward) or the start (backward). step returns a read
// result code; "calls" counts the steps of one walk.
template <typename Step>
static void bench_walk(benchmark::State& state, const std::string& path, int32_t direction,
                       Step step)
{
    Document* document = document_open(path.c_str(), ENCODING_DETECT);
    if (document == nullptr) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const StreamPos last = last_char_start(document);
    const StreamPos from = direction == DIRECTION_FORWARD ? 0 : last;
    const int32_t stop = direction == DIRECTION_FORWARD ? READ_AT_END : READ_AT_START;
    int64_t calls = 0;
    for (auto _ : state) {
        stream_seek(document, from);
        int32_t code;
        do {
            code = step(document);
            ++calls;
        } while (code == READ_OK);
        if (code != stop)
            state.SkipWithError("the walk stopped early");
    }
    state.SetBytesProcessed(state.iterations() * (last + 1));
    state.counters["calls"] = static_cast<double>(calls / state.iterations());
    document_close(document);
}

static void bench_read_char(benchmark::State& state, std::string path, int32_t direction)
{
    bench_walk(state, path, direction, [direction](Document* document) {
        uint16_t unit = 0;
        int32_t code = read_char(document, &unit, direction);
        benchmark::DoNotOptimize(unit);
        return code;
    });
}

static void bench_read_paragraph(benchmark::State& state, std::string path, int32_t direction)
{
    bench_walk(state, path, direction, [direction](Document* document) {
        uint16_t* text = nullptr;
        int32_t code = read_paragraph(document, direction, TextBuffer, &text);
        benchmark::DoNotOptimize(text);
        return code;
    });
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: decode_bench [benchmark flags] FILE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::string path = argv[i];
        std::string name = path.substr(path.find_last_of('/') + 1);
        benchmark::RegisterBenchmark(("read_char/forward/" + name).c_str(), bench_read_char,
                                     path, DIRECTION_FORWARD)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_char/backward/" + name).c_str(), bench_read_char,
                                     path, DIRECTION_BACKWARD)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_paragraph/forward/" + name).c_str(),
                                     bench_read_paragraph, path, DIRECTION_FORWARD)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_paragraph/backward/" + name).c_str(),
                                     bench_read_paragraph, path, DIRECTION_BACKWARD)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
