// From the start of main to the first picture of a level, in a window under a virtual display, as
// the game logs it ("First level picture after N ms"): the first start, which makes the font
// atlases and the sounds and caches them in the data folder, and later starts, which read them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One start of the game; the logged figure in ms, or -1.
double StartOnce(const std::string& data, int display) {
    const std::string cmd = "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy xvfb-run -a -n " + std::to_string(display) +
                            " -s '-screen 0 1080x1440x24' '" JUICYDIG_EXE "' --data-dir '" + data +
                            "' --frames 20 > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return -1;
    std::ifstream f(data + "/juicydig.log");
    std::stringstream s;
    s << f.rdbuf();
    const std::string log = s.str();
    const size_t at = log.rfind("First level picture after ");
    return at == std::string::npos ? -1 : std::atof(log.c_str() + at + 26);
}

void BM_MainToFirstLevelPicture(benchmark::State& state) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
        state.SkipWithError("xvfb-run is not installed");
        return;
    }
    const std::string data = (std::filesystem::temp_directory_path() / ("jd_bench_startup_" + std::to_string(getpid()))).string();
    std::vector<double> cold, warm;
    int display = 7300 + getpid() % 2000;
    for (auto _ : state) {
        std::filesystem::remove_all(data);
        const double first = StartOnce(data, display++);
        if (first < 0) {
            state.SkipWithError("the game did not start or did not log its first level picture");
            break;
        }
        cold.push_back(first);
        for (int i = 0; i < 3; ++i) {
            const double again = StartOnce(data, display++);
            if (again >= 0) warm.push_back(again);
        }
    }
    std::filesystem::remove_all(data);
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["first_start_ms"] = median(cold);
    state.counters["cached_start_ms"] = median(warm);
    state.counters["cached_start_min_ms"] = warm.empty() ? 0.0 : *std::min_element(warm.begin(), warm.end());
}
BENCHMARK(BM_MainToFirstLevelPicture)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
