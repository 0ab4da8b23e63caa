// The package tool as its user goes: choose the BIN file and its MD5 text file in the file dialog, check,
// generate, refuse to replace the BIN file, confirm the replacement of an existing package, browse for a
// folder, and read each refusal in its box; the package's bytes equal a golden package written by another program.
#include "fota/ui/package_tool_dlg.h"
#include "fota/ui/tests/plain_temp_dir.h"
#include "platform/wx/testing/window_manager.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/browse_folder.h"
#include "platform/wx/file_dialog_language.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>

namespace corv::fota {
namespace {

using corv::test::AnswerMessageBox;
using corv::test::Click;
using corv::test::OnUi;
using corv::test::ShownModalOf;
using corv::test::TypeInto;
using corv::test::WaitUntil;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PackageToolGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(std::string(CORV_FOTA_UI_TEST_DATA) + "/fw.bin", bin);
        std::ofstream(md5) << "3ea74b65673e1390b90da3e462c02f9f\n";  // md5sum fw.bin
        dialog = *CallOnUi([] {
            auto* d = new CPackageToolDlg;
            d->Show();
            return d;
        });
        ASSERT_TRUE(WaitUntil([this] { return dialog->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        CallOnUi([this] { dialog->Destroy(); });
    }

    // Presses a "..." button and chooses the file by typing its path into the file dialog.
    void ChooseFile(int buttonId, const std::string& path)
    {
        Click([this, buttonId] { return dialog->FindWindow(buttonId); });
        ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CFileDialog_language>() != nullptr; }));
        const auto labels = *CallOnUi([] {
            auto* d = ShownModalOf<CFileDialog_language>();
            return std::make_pair(d->GetTitle().utf8_string(), d->FindWindow(wxID_OK)->GetLabel().utf8_string());
        });
        EXPECT_EQ(labels.first, "Open");
        EXPECT_EQ(labels.second, "&OK ");
        TypeInto(corv::test::OnUi([] { return ShownModalOf<CFileDialog_language>()->NameEdit(); }), path);
        Click([] { return ShownModalOf<CFileDialog_language>()->FindWindow(wxID_OK); });
        ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CFileDialog_language>() == nullptr; }));
    }

    std::string Edit(wxTextCtrl* (CPackageToolDlg::*edit)() const)
    {
        return CallOnUi([this, edit] { return (dialog->*edit)()->GetValue().utf8_string(); }).value_or("?");
    }
    // The edit's text once it holds the expected one (a handler sets it when its dialog has ended), else as it is.
    std::string EditBecomes(wxTextCtrl* (CPackageToolDlg::*edit)() const, const std::string& expected)
    {
        WaitUntil([&] { return (dialog->*edit)()->GetValue().utf8_string() == expected; }, std::chrono::seconds(20));
        return Edit(edit);
    }

    test::PlainTempDir dir{"package-tool-gui"};
    std::string bin = dir.File("fw.bin");
    std::string md5 = dir.File("fw.md5");
    CPackageToolDlg* dialog = nullptr;
};

TEST_F(PackageToolGui, ChecksTheDigestAndWritesTheGoldenPackage)
{
    // A BIN file marked read-only is checked and packaged like any other (the unit tests also run that as a
    // user whom the mode binds, which root is not).
    std::filesystem::permissions(bin, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_CHECK); });
    EXPECT_EQ(AnswerMessageBox(), "please select the BIN file !");

    ChooseFile(CPackageToolDlg::IDC_BUTTON_BIN_FILE, bin);
    EXPECT_EQ(EditBecomes(&CPackageToolDlg::BinEdit, bin), bin);
    EXPECT_EQ(EditBecomes(&CPackageToolDlg::PackageEdit, dir.File("fw_package.bin")), dir.File("fw_package.bin"));

    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_CHECK); });
    EXPECT_EQ(AnswerMessageBox(), "please select the MD5 file !");
    ChooseFile(CPackageToolDlg::IDC_BUTTON_MD5_FILE, md5);
    EXPECT_EQ(EditBecomes(&CPackageToolDlg::Md5Edit, md5), md5);
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_CHECK); });
    EXPECT_EQ(AnswerMessageBox(), "OK-equivalence !");

    // The same digest in upper-case hex is the same digest; another digest, in either case, is not.
    std::ofstream(md5) << "3EA74B65673E1390B90DA3E462C02F9F\n";
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_CHECK); });
    EXPECT_EQ(AnswerMessageBox(), "OK-equivalence !");
    std::ofstream(md5) << "3EA74B65673E1390B90DA3E462C02F9E  fw.bin\n";
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_CHECK); });
    EXPECT_EQ(AnswerMessageBox(), "different !");
    // A file without a digest is not told that its digest differs.
    std::ofstream(md5) << "hello world\n";
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_CHECK); });
    EXPECT_EQ(AnswerMessageBox(), "the checksum file holds no MD5 digest !");

    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_GENERATE); });
    EXPECT_EQ(AnswerMessageBox(), "Success to create the package file !");
    const std::string golden = ReadAll(std::string(CORV_FOTA_UI_TEST_DATA) + "/fw_package.golden");
    ASSERT_EQ(golden.size(), 366u);
    EXPECT_TRUE(ReadAll(dir.File("fw_package.bin")) == golden) << "the package differs from the golden bytes";

    // A second Generate asks before replacing; No, Escape and the close box leave the package as it is and
    // say nothing more.
    std::ofstream(dir.File("fw_package.bin")) << "older";
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_GENERATE); });
    EXPECT_EQ(AnswerMessageBox(wxID_NO), dir.File("fw_package.bin") + " exists already.\nReplace it?");
    EXPECT_EQ(ReadAll(dir.File("fw_package.bin")), "older");
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Escape" : "close box");
        Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_GENERATE); });
        ASSERT_TRUE(WaitUntil([] { return !corv::test::ModalMessage().empty(); }));
        EXPECT_EQ(corv::test::ModalMessage(), dir.File("fw_package.bin") + " exists already.\nReplace it?");
        if (byKey) {
            ASSERT_TRUE(corv::test::CloseModalByKey(WXK_ESCAPE));
        } else {
            // What the window manager's close button sends.
            CallOnUi([] { corv::test::ShownModal()->Close(); });
            ASSERT_TRUE(WaitUntil([] { return corv::test::ShownModal() == nullptr; }));
        }
        // The dialog is the tool's own window again: no box came after the answer.
        ASSERT_TRUE(corv::test::WaitForInputHandled());
        EXPECT_EQ(corv::test::ShownModal(), nullptr) << corv::test::ModalMessage();
        EXPECT_EQ(ReadAll(dir.File("fw_package.bin")), "older");
    }
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_GENERATE); });
    AnswerMessageBox(wxID_YES);
    EXPECT_EQ(AnswerMessageBox(), "Success to create the package file !");
    EXPECT_TRUE(ReadAll(dir.File("fw_package.bin")) == golden);

    // A package its owner made read-only is not replaced: the failure names it and the reason, before any question. Through a link,
    // the file the link names gets the package and the link stays.
    const std::string package = dir.File("fw_package.bin");
    std::ofstream(dir.File("older.bin")) << "older";
    ASSERT_EQ(::chmod(package.c_str(), 0444), 0);
    const std::string kept = ReadAll(package);
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_GENERATE); });
    // No question whether to replace a package that cannot be replaced.
    EXPECT_EQ(AnswerMessageBox(), "Fail to create the package file !\n" + package +
                                      " was not saved (the file is read-only); the old file is kept as it was.");
    EXPECT_EQ(ReadAll(package), kept);
    std::filesystem::create_symlink("older.bin", dir.File("linked.bin"));
    TypeInto(corv::test::OnUi([this] { return dialog->PackageEdit(); }), dir.File("linked.bin"));
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_GENERATE); });
    AnswerMessageBox(wxID_YES);
    EXPECT_EQ(AnswerMessageBox(), "Success to create the package file !");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("linked.bin")));
    EXPECT_TRUE(ReadAll(dir.File("older.bin")) == golden);

    // The package path typed as the BIN file itself is refused, and the BIN file stays whole.
    TypeInto(corv::test::OnUi([this] { return dialog->PackageEdit(); }), bin);
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_GENERATE); });
    EXPECT_EQ(AnswerMessageBox(), "The package file must not be the BIN file !");
    EXPECT_EQ(ReadAll(bin), ReadAll(std::string(CORV_FOTA_UI_TEST_DATA) + "/fw.bin"));

    const auto png = corv::test::TestOutputDir() / "package_tool_dialog.png";
    EXPECT_TRUE(corv::test::SaveScreenshot(dialog, png));
}

TEST_F(PackageToolGui, FolderBrowserStartsAtTheRootAndCancelChangesNothing)
{
    TypeInto(corv::test::OnUi([this] { return dialog->PackageEdit(); }), "out.bin");
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_PACKAGE_FOLDER); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CBrowseFolderDialog>() != nullptr; }));
    const auto shown = *CallOnUi([] {
        auto* b = ShownModalOf<CBrowseFolderDialog>();
        return std::make_tuple(b->GetTitle().utf8_string(), b->StatusText().utf8_string(),
                               b->FindWindow(wxID_OK)->GetLabel().utf8_string(),
                               b->FindWindow(wxID_CANCEL)->GetLabel().utf8_string());
    });
    EXPECT_EQ(shown, std::make_tuple(std::string("Browse folder"), std::string("/"), std::string("OK"),
                                     std::string("CANCEL")));
    Click([] { return ShownModalOf<CBrowseFolderDialog>()->FindWindow(wxID_CANCEL); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CBrowseFolderDialog>() == nullptr; }));
    EXPECT_EQ(EditBecomes(&CPackageToolDlg::PackageEdit, "out.bin"), "out.bin");

    // OK on the root: a path without a folder part becomes the chosen folder followed by the separator.
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_PACKAGE_FOLDER); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CBrowseFolderDialog>() != nullptr; }));
    Click([] { return ShownModalOf<CBrowseFolderDialog>()->FindWindow(wxID_OK); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CBrowseFolderDialog>() == nullptr; }));
    EXPECT_EQ(EditBecomes(&CPackageToolDlg::PackageEdit, "/"), "/");
}

// The browser opens where the BIN file lies; a checksum file that turned into a folder is a message with
// the reason, and the dialog lives on; Escape closes it.
TEST_F(PackageToolGui, BrowserStartsAtTheBinFolderReadErrorsAreToldAndEscapeCloses)
{
    ChooseFile(CPackageToolDlg::IDC_BUTTON_BIN_FILE, bin);
    EXPECT_EQ(EditBecomes(&CPackageToolDlg::BinEdit, bin), bin);
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_PACKAGE_FOLDER); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CBrowseFolderDialog>() != nullptr; }));
    EXPECT_EQ(CallOnUi([] { return ShownModalOf<CBrowseFolderDialog>()->StatusText().utf8_string(); }).value_or(""),
              dir.Path().string());
    Click([] { return ShownModalOf<CBrowseFolderDialog>()->FindWindow(wxID_CANCEL); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CBrowseFolderDialog>() == nullptr; }));

    ChooseFile(CPackageToolDlg::IDC_BUTTON_MD5_FILE, md5);
    EXPECT_EQ(EditBecomes(&CPackageToolDlg::Md5Edit, md5), md5);
    std::filesystem::remove(md5);
    std::filesystem::create_directory(md5);
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_CHECK); });
    EXPECT_EQ(AnswerMessageBox(), "fail to open the checksum file !\n" + md5 + " is not a file");
    // An md5sum line (digest, two blanks, name) for the right file is equal.
    std::filesystem::remove(md5);
    std::ofstream(md5) << "3ea74b65673e1390b90da3e462c02f9f  fw.bin\n";
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_CHECK); });
    EXPECT_EQ(AnswerMessageBox(), "OK-equivalence !");

    Click([this] { return dialog->BinEdit(); });
    corv::test::Key(WXK_ESCAPE);
    EXPECT_TRUE(WaitUntil([this] { return !dialog->IsShown(); })) << "Escape left the dialog open";
}

// What cannot be checked or packaged is told in a box, and the dialog stays for the next try. Enter in the
// package path closes nothing.
TEST_F(PackageToolGui, RefusalsAreToldInTheirBoxesAndEnterClosesNothing)
{
    const auto button = [this](int id) { return [this, id] { return dialog->FindWindow(id); }; };
    const auto package = [this] { return dialog->PackageEdit(); };
    struct Case {
        const char* name;
        std::function<void()> before;  // what the user did first
        int button;
        std::string text;  // the box's text, or its first line when a reason follows
    };
    const Case cases[] = {
        {"nothing chosen", [] {}, CPackageToolDlg::IDC_BUTTON_GENERATE, "Please select a BIN file !"},
        {"no package path",
         [&] {
             ChooseFile(CPackageToolDlg::IDC_BUTTON_BIN_FILE, bin);
             ASSERT_EQ(EditBecomes(&CPackageToolDlg::BinEdit, bin), bin);
             ASSERT_TRUE(TypeInto(OnUi(package), ""));
         },
         CPackageToolDlg::IDC_BUTTON_GENERATE, "Please input a package file name !"},
        {"checksum file of two lines",
         [&] {
             std::ofstream(md5) << "3ea74b65673e1390b90da3e462c02f9f\nfw.bin\n";
             ChooseFile(CPackageToolDlg::IDC_BUTTON_MD5_FILE, md5);
             ASSERT_EQ(EditBecomes(&CPackageToolDlg::Md5Edit, md5), md5);
         },
         CPackageToolDlg::IDC_BUTTON_CHECK, "the string of checksum should not be multiline !"},
        {"empty checksum file", [&] { std::ofstream(md5).flush(); }, CPackageToolDlg::IDC_BUTTON_CHECK,
         "checksum file is empty !"},
        {"package in a folder that is not there",
         [&] {
             ASSERT_TRUE(TypeInto(OnUi(package), dir.File("none/fw_package.bin")));
             // Enter in the path: the dialog stays and nothing is written.
             ASSERT_TRUE(corv::test::Key(WXK_RETURN));
             ASSERT_TRUE(corv::test::WaitForInputHandled());
             ASSERT_TRUE(OnUi([this] { return dialog->IsShown(); }));
             EXPECT_EQ(corv::test::ShownModal(), nullptr) << corv::test::ModalMessage();
         },
         CPackageToolDlg::IDC_BUTTON_GENERATE, "Fail to create the package file !"},
        {"BIN file gone", [&] { std::filesystem::remove(bin); }, CPackageToolDlg::IDC_BUTTON_GENERATE,
         "Fail to read original file !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.before());
        Click(button(c.button));
        const std::string told = AnswerMessageBox();
        EXPECT_EQ(told.substr(0, told.find('\n')), c.text) << told;
        EXPECT_TRUE(OnUi([this] { return dialog->IsShown(); }));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("none")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("fw_package.bin")));
}

// F1 (the window menu's About item has no place in the toolkit's title bar) opens the About box; its OK closes it.
// The dialog carries its icon in a big and a small form.
TEST_F(PackageToolGui, F1OpensTheAboutBox)
{
    const auto iconSizes = *CallOnUi([this] {
        std::vector<int> sizes;
        const wxIconBundle& icons = dialog->GetIcons();
        for (size_t i = 0; i < icons.GetIconCount(); ++i)
            if (icons.GetIconByIndex(i).IsOk())
                sizes.push_back(icons.GetIconByIndex(i).GetWidth());
        std::sort(sizes.begin(), sizes.end());
        return sizes;
    });
    EXPECT_EQ(iconSizes, (std::vector<int>{16, 32}));
    Click([this] { return dialog->BinEdit(); });
    corv::test::Key(WXK_F1);
    ASSERT_TRUE(WaitUntil([] { return corv::test::ShownModal() != nullptr; }));
    const auto shown = *CallOnUi([] {
        wxDialog* about = corv::test::ShownModal();
        std::vector<std::string> texts{about->GetTitle().utf8_string()};
        for (wxWindow* child : about->GetChildren())
            if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxButton*>(child))
                texts.push_back(child->GetLabel().utf8_string());
        return texts;
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"About CorvFOTA Package Tool", "CorvFOTA Package Tool 0.1 ", "OK"}));
    Click([] { return corv::test::ShownModal()->FindWindow(wxID_OK); });
    ASSERT_TRUE(WaitUntil([] { return corv::test::ShownModal() == nullptr; }));
    EXPECT_TRUE(dialog->IsShown());
}

// The "MD5 generate" group is there, hidden and disabled, with its ids and texts. Shown and enabled (as a
// developer would to reach it), its Generate puts the BIN file's digest into its edit or asks for the BIN file,
// its "..." puts the chosen file into its path edit, and choosing the BIN file anew clears the digest first,
// also when that choice is cancelled.
TEST_F(PackageToolGui, HiddenMd5GenerateGroupGivesTheDigestOfTheBinFile)
{
    struct Control {
        int id;
        const char* label;  // a button's text; empty for an edit
    };
    const Control controls[] = {{CPackageToolDlg::IDC_BUTTON_MD5_GENERATE, "Generate"},
                                {CPackageToolDlg::IDC_BUTTON_BIN_PATH, "..."},
                                {CPackageToolDlg::IDC_EDIT_MD5_SUM, ""},
                                {CPackageToolDlg::IDC_EDIT_BIN_PATH, ""},
                                {CPackageToolDlg::IDC_EDIT_PACKAGE_PATH, ""}};
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        const auto state = *CallOnUi([this, c] {
            wxWindow* w = dialog->FindWindow(c.id);
            return w ? std::make_tuple(true, w->IsShownOnScreen(), w->IsEnabled(),
                                       dynamic_cast<wxTextCtrl*>(w) ? std::string() : w->GetLabel().utf8_string())
                     : std::make_tuple(false, false, false, std::string());
        });
        EXPECT_EQ(state, std::make_tuple(true, false, false, std::string(c.label)));
    }
    const auto texts = *CallOnUi([this] {
        std::vector<std::string> labels{dialog->Md5GenerateGroup()->GetLabel().utf8_string()};
        for (wxWindow* child : dialog->Md5GenerateGroup()->GetChildren())
            if (dynamic_cast<wxStaticText*>(child))
                labels.push_back(child->GetLabel().utf8_string());
        return labels;
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"MD5 generate", "MD5 check sum:", "BIN file path:",
                                               "Package file path:"}));

    CallOnUi([this] {
        wxWindow* box = dialog->Md5GenerateGroup();
        for (wxSizerItem* item : dialog->GetSizer()->GetChildren()) {
            auto* group = dynamic_cast<wxStaticBoxSizer*>(item->GetSizer());
            if (group && group->GetStaticBox() == box)
                item->Show(true);
        }
        box->Enable();
        for (wxWindow* child : box->GetChildren())
            child->Enable();
        dialog->GetSizer()->Fit(dialog);
        dialog->Layout();
    });
    ASSERT_TRUE(WaitUntil([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_MD5_GENERATE)->IsShownOnScreen(); }));

    // The dialog grew: the display server has its new size and the toolkit placed the group's controls.
    ASSERT_TRUE(WaitUntil([this] { return corv::test::ServerSize(dialog) == dialog->GetSize(); }));
    ASSERT_TRUE(corv::test::WaitForLayout(OnUi([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_MD5_GENERATE); })));
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_MD5_GENERATE); });
    EXPECT_EQ(AnswerMessageBox(), "please select the BIN file !");
    const auto digest = [this] {
        return CallOnUi([this] {
                   return static_cast<wxTextCtrl*>(dialog->FindWindow(CPackageToolDlg::IDC_EDIT_MD5_SUM))
                       ->GetValue()
                       .utf8_string();
               })
            .value_or("?");
    };
    EXPECT_EQ(digest(), "");

    ChooseFile(CPackageToolDlg::IDC_BUTTON_BIN_FILE, bin);
    EXPECT_EQ(EditBecomes(&CPackageToolDlg::BinEdit, bin), bin);
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_MD5_GENERATE); });
    ASSERT_TRUE(WaitUntil([&] { return !digest().empty(); }));
    EXPECT_EQ(digest(), "3ea74b65673e1390b90da3e462c02f9f");  // md5sum fw.bin

    ChooseFile(CPackageToolDlg::IDC_BUTTON_BIN_PATH, md5);
    EXPECT_TRUE(WaitUntil([&] {
        return static_cast<wxTextCtrl*>(dialog->FindWindow(CPackageToolDlg::IDC_EDIT_BIN_PATH))->GetValue() == md5;
    }));
    EXPECT_EQ(digest(), "3ea74b65673e1390b90da3e462c02f9f");

    // A BIN file that can no longer be read shows no digest and says why.
    std::filesystem::rename(bin, bin + ".gone");
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_MD5_GENERATE); });
    const std::string told = AnswerMessageBox();
    EXPECT_EQ(told.rfind("fail to generate the checksum of the receieved datafile !\n", 0), 0u) << told;
    EXPECT_NE(told.find(bin), std::string::npos) << told;
    EXPECT_EQ(digest(), "");
    std::filesystem::rename(bin + ".gone", bin);
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_MD5_GENERATE); });
    ASSERT_TRUE(WaitUntil([&] { return !digest().empty(); }));

    // The BIN choice clears the digest before its dialog shows; Cancel keeps the BIN path.
    Click([this] { return dialog->FindWindow(CPackageToolDlg::IDC_BUTTON_BIN_FILE); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CFileDialog_language>() != nullptr; }));
    EXPECT_EQ(digest(), "");
    Click([] { return ShownModalOf<CFileDialog_language>()->FindWindow(wxID_CANCEL); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CFileDialog_language>() == nullptr; }));
    EXPECT_EQ(Edit(&CPackageToolDlg::BinEdit), bin);
}

}  // namespace
}  // namespace corv::fota
