/*
 * Checks the text of the frame rate label and the frame rate settings that the controller makes on
 * its first frame.
 */
#include "game/core/fps_controller.h"

#include "session_fixture.h"

namespace game::testing {
namespace {

using FpsControllerTest = SessionTest;

TEST_F(FpsControllerTest, LabelShowsTheTruncatedRateOfTheLastFrame) {
    // The division must stay in float: 1 / 0.05f is about 19.9999997, which rounds to 20 as a
    // float but would be cut to 19 as a double. A zero frame time gives 0.
    const std::pair<float, const char*> cases[] = {
        {0.02f, "FPS: 50"},
        {0.05f, "FPS: 20"},
        {1.f / 60.f, "FPS: 59"} /* 1 / 0.016666668f is just under 60 */,
        {0.03f, "FPS: 33"},
        {0.f, "FPS: 0"}};
    for (auto [dt, label] : cases) EXPECT_EQ(FPSController::FpsLabel(dt), label) << dt;
}

TEST_F(FpsControllerTest, AsksForTheTargetRateWithoutVsyncAndIgnoresSlowMotion) {
    jd::app::SetTargetFrameRate(-1);
    jd::app::SetVSyncCount(1);
    jd::Scene scene;
    auto* text = scene.CreateNode("Label")->AddComponent<jd::Text>();
    auto* fps = scene.CreateNode("FPS")->AddComponent<FPSController>();
    fps->fpsText = jd::Ref<jd::Text>(text);
    // Scaled time would be 0.002 s and show 500; the label uses the unscaled 0.02 s.
    scene.GetTime().timeScale = 0.1f;
    scene.Frame(0.02f);
    EXPECT_EQ(jd::app::TargetFrameRate(), 60);
    EXPECT_EQ(jd::app::VSyncCount(), 0);
    EXPECT_EQ(text->GetText(), "FPS: 50");
}

}  // namespace
}  // namespace game::testing
