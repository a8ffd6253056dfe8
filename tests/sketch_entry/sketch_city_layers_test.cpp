// The city's layers behind the plug-in's entry, on the headless window
// system: the backup copy written to the path the save-file dialog gives
// (a KMZ archive with the layers' icons, read back by a restore), refused
// with the error box, and a dialog cancelled writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/shell/message_box.h"
#include "shell/dialogs/file_open_dialog.h"
#include "shell/dialogs/file_save_dialog.h"
#include "sketchlayer/layer_document.h"
#include "sketchlayer/plugin/sketch_layers.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

namespace {

struct city_layers_fixture : ::testing::Test {
    norv_test::temp_dir dir;
    norv_test::saved_environment xdg{"XDG_DATA_HOME"};
    std::vector<std::string> boxes;
    void SetUp() override {
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        platform::set_message_box_hook(
            [this](const std::string& caption, const std::string& text, unsigned) {
                boxes.push_back(caption + ": " + text);
            });
    }
    void TearDown() override {
        platform::set_message_box_hook({});
        NorvShell::SetFileSaveHook(nullptr);
        NorvShell::SetFileOpenHook(nullptr);
    }
    void user_file(const std::string& kml) {
        const std::string layers = dir / "data/Norv/MyLayers";
        std::filesystem::create_directories(layers + "/files");
        std::ofstream(layers + "/city.kml", std::ios::binary) << kml;
        std::ofstream(layers + "/files/flag.png", std::ios::binary) << "the flag's picture";
    }
};

constexpr const char* kTwoPoints =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
    "<Style id=\"flag\"><IconStyle><Icon><href>files/flag.png</href></Icon></IconStyle></Style>"
    "<Folder><name>Мои места</name>"
    "<Placemark><name>Дом</name><styleUrl>#flag</styleUrl><Point><coordinates>37.5,55.5</coordinates></Point></Placemark>"
    "<Placemark><name>Работа</name><Point><coordinates>37.6,55.6</coordinates></Point></Placemark>"
    "</Folder></Document></kml>\n";

TEST_F(city_layers_fixture, the_backup_copy_goes_where_the_save_dialog_says) {
    user_file(kTwoPoints);
    auto layers = sketch_plugin::OpenCityLayers((dir / "city.vldat"), "Город");
    ASSERT_TRUE(layers);
    layers->WaitLoaded();
    std::vector<NorvShell::FileSaveRequest> asked;
    std::u16string answer;
    NorvShell::SetFileSaveHook([&](HWND, const NorvShell::FileSaveRequest& r, std::u16string& path) {
        asked.push_back(r);
        path = answer;
        return !answer.empty();
    });
    // Cancelled: nothing written, nothing said.
    layers->SaveBackupCopy();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].default_extension, u"kmz");
    EXPECT_EQ(asked[0].filter, u"KMZ Files (*.kmz)|*.kmz|");
    EXPECT_TRUE(asked[0].flags & NorvShell::OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(asked[0].flags & NorvShell::OFN_PATHMUSTEXIST);
    // It starts in the user's own folders, not the program's.
    EXPECT_FALSE(asked[0].initial_folder.empty());
    EXPECT_EQ(asked[0].initial_folder.find(u"/bin"), std::u16string::npos);
    EXPECT_TRUE(boxes.empty());
    // A folder that is not there: the error box, no file.
    answer = unicore::from_utf8((dir / "missing/copy.kmz"));
    layers->SaveBackupCopy();
    EXPECT_EQ(boxes, std::vector<std::string>{"Ошибка: Файл резервной копии не сохранен"});
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // A path that is there: the archive, and the box that says so; an
    // existing file the user agreed to replace is replaced whole.
    const std::string copy = (dir / "copy.kmz");
    std::ofstream(copy) << "an older copy";
    boxes.clear();
    answer = unicore::from_utf8(copy);
    layers->SaveBackupCopy();
    EXPECT_EQ(boxes, std::vector<std::string>{"Дополнительные слои: Резервная копия создана"});
    std::ifstream in(copy, std::ios::binary);
    const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(archive.substr(0, 2), "PK");
    // The icon a point names goes into the archive with the layers.
    EXPECT_NE(archive.find("files/flag.png"), std::string::npos);
    EXPECT_NE(archive.find("doc.kml"), std::string::npos);
    // The copy reads back: restored, the layers hold the two points once.
    NorvShell::SetFileOpenHook([&](HWND, const NorvShell::FileOpenRequest&, std::u16string& path) {
        path = unicore::from_utf8(copy);
        return true;
    });
    boxes.clear();
    layers->RestoreBackupCopy();
    EXPECT_EQ(boxes, std::vector<std::string>{"Дополнительные слои: Слои восстановлены из резервной копии"});
    int points = 0;
    for (const auto& f : layers->MapFolders()) points += int(f.objects.size());
    EXPECT_EQ(points, 2);
    layers->Close();
}

}  // namespace
