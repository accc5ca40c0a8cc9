// The level file's numbers that size allocations are checked against their ranges: a value past
// them is one error line naming file, node and field, not an exhausted memory.
#include <string>

#include "engine/core/data_file.h"
#include "engine/fluid_scene/fluid_collider2d.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

TEST_F(LevelTest, SizingFieldsOutOfRangeAreOneErrorLine) {
    jd::RegisterFluidSceneTypes();
    struct Case {
        const char* component;
        const char* field;
        const char* error;  // the end of the line
    } cases[] = {
        {"FluidEmitter", "\"capacity\": 100000000", "field 'capacity': must be from 0 to 100000, got 100000000"},
        {"DestructibleTerrain", "\"resolutionX\": 100000", "field 'resolutionX': must be from 1 to 256, got 100000"},
        {"DestructibleTerrain", "\"resolutionY\": 0", "field 'resolutionY': must be from 1 to 256, got 0"},
        {"RuntimeCircleClipper", "\"segmentCount\": 50000000",
         "field 'segmentCount': must be from 3 to 1024, got 50000000"},
        {"AwakeCircleClipper", "\"segmentCount\": 2", "field 'segmentCount': must be from 3 to 1024, got 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string text = std::string(R"({"nodes": [{"name": "Level", "children": [{"name": "Part", "components": [{"type": ")") +
                                 c.component + "\", " + c.field + "}]}]}]}";
        jd::Scene other;
        jd::LogCapture log;
        EXPECT_FALSE(jd::LoadSceneJson(other, text, "level.json"));
        ASSERT_EQ(log.ErrorCount(), 1);
        const std::string& line = log.Lines()[0].text;
        EXPECT_EQ(line, std::string("level.json: node 'Level/Part': component '") + c.component + "': " + c.error);
        EXPECT_EQ(other.RootCount(), 0u);
    }
}

}  // namespace
}  // namespace game::testing
