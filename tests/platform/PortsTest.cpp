#include <gtest/gtest.h>

#include "platform/Ports.h"

namespace plat {
namespace {

TEST(Ports, DefaultButtonIsTheFirstOfTheSetUnlessAnotherIsNamed) {
    struct Case {
        unsigned flags;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONERROR | MB_TASKMODAL, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OK | MB_DEFBUTTON2, IDOK},  // no second button: the only one
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultButton(c.flags), c.answer) << std::hex << c.flags;
}

TEST(Ports, HeadlessBoxReportsCaptionAndTextAndAnswersTheDefault) {
    std::vector<std::string> lines;
    HeadlessMessageBox box([&](const std::string& l) { lines.push_back(l); });
    testing::internal::CaptureStderr();
    int answer = box.Show("Datafile not found", "Resistra", MB_YESNO | MB_DEFBUTTON2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(lines, std::vector<std::string>{"Resistra: Datafile not found"});
    EXPECT_EQ(err, "Resistra: Datafile not found\n");
}

TEST(Ports, AttachedSinksHearEveryHeadlessBoxUntilDetached) {
    std::vector<std::string> lines;
    const HeadlessSinkId id = AttachHeadlessSink([&](const std::string& l) { lines.push_back(l); });
    EXPECT_NE(id, 0u);
    testing::internal::CaptureStderr();
    MessageBox("from the default port", "A", MB_OK);
    HeadlessMessageBox().Show("from another headless port", "B", MB_OK);
    auto scripted = std::make_shared<ScriptedMessageBox>();
    SetMessageBoxPort(scripted);
    MessageBox("shown by a window system", "C", MB_OK);
    SetMessageBoxPort(nullptr);
    DetachHeadlessSink(id);
    DetachHeadlessSink(id);  // twice, and an id never handed out: no effect
    DetachHeadlessSink(0);
    MessageBox("after detaching", "D", MB_OK);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, (std::vector<std::string>{"A: from the default port", "B: from another headless port"}));
    EXPECT_EQ(scripted->Boxes().size(), 1u);
}

TEST(Ports, ScriptedBoxAnswersFromItsQueueThenTheDefaultAndRecordsEveryBox) {
    auto box = std::make_shared<ScriptedMessageBox>();
    SetMessageBoxPort(box);
    box->QueueAnswer(IDNO);
    EXPECT_EQ(MessageBox("first", "Cap", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox("second", "Cap", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    auto shown = box->Boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "first");
    EXPECT_EQ(shown[1].caption, "Cap");
    EXPECT_EQ(shown[1].flags, MB_OKCANCEL | MB_DEFBUTTON2);
    box->Clear();
    EXPECT_TRUE(box->Boxes().empty());

    SetMessageBoxPort(nullptr);
    EXPECT_NE(dynamic_cast<HeadlessMessageBox*>(&GetMessageBoxPort()), nullptr);
}

TEST(Ports, FileDialogsCancelHeadlessAndAnswerScripted) {
    FileDialogRequest req;
    req.title = "Select datafile";
    req.initialFolder = "/data";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(HeadlessFileDialog().Show(req).has_value());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Select datafile"), std::string::npos);

    auto dlg = std::make_shared<ScriptedFileDialog>();
    SetFileDialogPort(dlg);
    dlg->QueueAnswer(std::string("/data/a.dat"));
    dlg->QueueAnswer(std::nullopt);
    EXPECT_EQ(GetFileDialogPort().Show(req), std::optional<std::string>("/data/a.dat"));
    EXPECT_EQ(GetFileDialogPort().Show(req), std::nullopt);
    EXPECT_EQ(GetFileDialogPort().Show(req), std::nullopt);  // queue empty: Cancel
    ASSERT_EQ(dlg->Requests().size(), 3u);
    EXPECT_EQ(dlg->Requests()[0].initialFolder, "/data");
    SetFileDialogPort(nullptr);
    EXPECT_NE(dynamic_cast<HeadlessFileDialog*>(&GetFileDialogPort()), nullptr);
}

}  // namespace
}  // namespace plat
