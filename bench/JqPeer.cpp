// jq's own library in process: the peer of the in-process benchmarks whose
// work jq does on the command line (bench/run's jq_in_process). Each
// iteration parses every JSON value of every file, runs the filter over it
// and writes each result as jq -c would print it (or the raw string, as
// jq -r would), counting the results: the work it did, set beside ours. The
// files are read once before timing, or in each iteration when the
// benchmark beside it reads its files in each.
//
// Input from the environment: QUENLARK_BENCH_JQ_FILTER (the program),
// QUENLARK_BENCH_JQ_FILES (the files, separated by ':'), and
// QUENLARK_BENCH_JQ_FLAGS ("S" keys sorted as -S, "r" strings raw as -r,
// "F" the files read in each iteration).

extern "C" {
#include <jq.h>
#include <jv.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string jqEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

void JqPeer(benchmark::State &state)
{
    const std::string filter = jqEnvironment("QUENLARK_BENCH_JQ_FILTER");
    const std::string flags = jqEnvironment("QUENLARK_BENCH_JQ_FLAGS");
    std::vector<std::string> paths;
    std::stringstream list(jqEnvironment("QUENLARK_BENCH_JQ_FILES"));
    for (std::string path; std::getline(list, path, ':');)
        paths.push_back(path);
    std::vector<std::string> files;
    std::string failure;
    const auto load = [&] {
        files.clear();
        for (const std::string &path : paths) {
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                failure = "cannot read " + path;
                return false;
            }
            files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return true;
    };
    const bool eachTime = flags.find('F') != std::string::npos;
    if (filter.empty() || paths.empty() || !load()) {
        state.SkipWithError(failure.empty() ? "set QUENLARK_BENCH_JQ_FILTER and QUENLARK_BENCH_JQ_FILES "
                                              "(bench/run's jq_in_process does)"
                                            : failure.c_str());
        return;
    }
    jq_state *jq = jq_init();
    if (!jq || !jq_compile(jq, filter.c_str())) {
        state.SkipWithError("jq did not compile the filter");
        jq_teardown(&jq);
        return;
    }
    const bool raw = flags.find('r') != std::string::npos;
    const int dump = flags.find('S') != std::string::npos ? JV_PRINT_SORTED : 0;
    long long results = 0;
    std::size_t written = 0;
    for (auto _ : state) {
        results = 0;
        if (eachTime && !load())
            break;
        for (const std::string &file : files) {
            jv_parser *parser = jv_parser_new(0);
            jv_parser_set_buf(parser, file.data(), int(file.size()), 0);
            for (jv value = jv_parser_next(parser);; value = jv_parser_next(parser)) {
                if (!jv_is_valid(value)) {
                    if (jv_invalid_has_msg(value))
                        failure = "a file is not JSON";
                    break;
                }
                jq_start(jq, value, 0);
                jv result;
                while (jv_is_valid(result = jq_next(jq))) {
                    if (raw && jv_get_kind(result) == JV_KIND_STRING) {
                        written += std::strlen(jv_string_value(result));
                        jv_free(result);
                    } else {
                        const jv text = jv_dump_string(result, dump);
                        written += std::strlen(jv_string_value(text));
                        jv_free(text);
                    }
                    ++results;
                }
                if (jv_invalid_has_msg(result))
                    failure = "the filter failed";
            }
            jv_parser_free(parser);
        }
        if (!failure.empty())
            break;
        benchmark::DoNotOptimize(written);
    }
    jq_teardown(&jq);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.counters["rows"] = double(results);
}

} // namespace

BENCHMARK(JqPeer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
