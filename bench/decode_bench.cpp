// decode_bench.cpp - decoding throughput of whole files, forward against
// backward, for read_char and read_paragraph. Every file named after the
// Google Benchmark flags gets four benchmarks; bytes/s is the figure, so a
// backward walk can be set beside the forward one over the same bytes.
// Generating the files and reading the results is bench/run's job.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "document.h"

// The byte offset of the file's last character, where a backward walk over
// the whole file starts: a forward walk passes every character boundary, the
// last one it stood on is it.
static StreamPos last_char_start(Document* document)
{
    stream_seek(document->stream, 0);
    StreamPos last = 0;
    uint16_t unit = 0;
    for (;;) {
        StreamPos at = stream_tell(document->stream);
        int32_t code = read_char(document, &unit, DIRECTION_FORWARD);
        if (code == READ_ERROR)
            return -1;
        last = at;
        if (code != READ_OK)
            return last;
    }
}

static void bench_read_char(benchmark::State& state, std::string path, int32_t direction)
{
    Document* document = document_open(path.c_str(), ENCODING_DETECT);
    if (document == nullptr) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const StreamPos last = last_char_start(document);
    const StreamPos from = direction == DIRECTION_FORWARD ? 0 : last;
    const int32_t stop = direction == DIRECTION_FORWARD ? READ_AT_END : READ_AT_START;
    int64_t units = 0;
    for (auto _ : state) {
        stream_seek(document->stream, from);
        uint16_t unit = 0;
        int32_t code;
        do {
            code = read_char(document, &unit, direction);
            ++units;
        } while (code == READ_OK);
        if (code != stop)
            state.SkipWithError("the walk stopped early");
        benchmark::DoNotOptimize(unit);
    }
    state.SetBytesProcessed(state.iterations() * (last + 1));
    state.counters["calls"] = static_cast<double>(units / state.iterations());
    document_close(document);
}

static void bench_read_paragraph(benchmark::State& state, std::string path, int32_t direction)
{
    Document* document = document_open(path.c_str(), ENCODING_DETECT);
    if (document == nullptr) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const StreamPos last = last_char_start(document);
    const StreamPos from = direction == DIRECTION_FORWARD ? 0 : last;
    const int32_t stop = direction == DIRECTION_FORWARD ? READ_AT_END : READ_AT_START;
    int64_t runs = 0;
    for (auto _ : state) {
        stream_seek(document->stream, from);
        uint16_t* text = nullptr;
        int32_t code;
        do {
            code = read_paragraph(document, direction, TextBuffer, &text);
            ++runs;
        } while (code == READ_OK);
        if (code != stop)
            state.SkipWithError("the walk stopped early");
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * (last + 1));
    state.counters["calls"] = static_cast<double>(runs / state.iterations());
    document_close(document);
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
