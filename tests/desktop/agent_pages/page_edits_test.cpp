// The agent page's editors: collections, the launch library and the pairing settings, saved
// through the real configuration store.
#include "app/library/collection_store.hpp"
#include "app/library/launch_library.hpp"
#include "desktop/page_fixture.hpp"
#include "support/async.hpp"

#include <regex>

namespace tessaran::test {
namespace {

// Every item gets an icon, so that a test can tell whether editing one item drops its icon while
// the others keep theirs.
actions::LaunchItem libraryItem(const std::string& id, const std::string& name) {
    actions::LaunchItem launchItem;
    launchItem.id = id;
    launchItem.name = name;
    launchItem.paths = {"/usr/bin/" + name};
    launchItem.source = "discovered";
    launchItem.iconPngBase64 = "iVBORw0KGgo=";
    return launchItem;
}

// Tests of the editors call the page and then compare two places: what the page holds and what can
// be read back from the store.
class PageEdits : public PageTest {
protected:
    // Has to run before startPage, since it writes the library that the page loads. The collection
    // fills favourite, schedule and icon with values of its own, so an edit that loses one of them
    // is noticed.
    void storeLibrary() {
        actions::LaunchProfile gaming;
        gaming.id = "0123456789ab";
        gaming.name = "Gaming";
        gaming.itemIds = {"aaaaaaaaaaaa", "bbbbbbbbbbbb"};
        gaming.favorite = true;
        gaming.scheduleEnabled = true;
        gaming.scheduleTime = "18:30";
        gaming.scheduleDays = {5, 6};
        gaming.iconKey = "gaming";
        Json stored{{"launchItems", Json::array()}, {"modes", Json::array()}};
        for (const auto& i :
             {libraryItem("aaaaaaaaaaaa", "Steam"), libraryItem("bbbbbbbbbbbb", "Editor")}) {
            stored["launchItems"].push_back(i.toJson());
        }
        stored["modes"].push_back(gaming.toJson());
        config.writeConfig(stored);
    }

    // Saving goes through the core and ends with a status text, so that text marks the end of a
    // save. A timeout prints the status actually shown and lets the test go on.
    void waitForStatus(const QString& status) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->status() == status; }, 5000))
            << page->status().toStdString();
    }

    // For messages whose end is the reason given by the system, which a test cannot fix word for
    // word.
    void waitForStatusStart(const QString& start) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->status().startsWith(start); }, 5000))
            << page->status().toStdString();
    }

    // The configuration can no longer be locked (a folder where the lock file goes).
    void breakTheLock() {
        // The lock file goes first because a folder cannot be created under the name of an
        // existing file. With the folder in its place the lock can no longer be opened, so every
        // later save fails.
        std::filesystem::remove(config.lockFile());
        std::filesystem::create_directories(config.lockFile());
    }
};

TEST_F(PageEdits, WithAnEmptyLibraryTheEditorDoesNotOpen) {
    startPage(true);
    // The refusal has two sides: the status line explains it and the signal that opens the editor
    // is not sent.
    QSignalSpy editor(page.get(), &desktop::WindowsAgentPageState::collectionEditRequested);
    page->editDesktopCollection("");
    EXPECT_EQ(page->status(), "Discover apps first, then create a collection.");
    EXPECT_EQ(editor.count(), 0);
}

TEST_F(PageEdits, CreatingACollection) {
    storeLibrary();
    startPage(true);
    QSignalSpy editor(page.get(), &desktop::WindowsAgentPageState::collectionEditRequested);
    page->editDesktopCollection("");
    ASSERT_EQ(editor.count(), 1);
    // An empty map tells the editor that it is creating a collection; for an existing one the map
    // carries its values.
    EXPECT_TRUE(editor[0][0].toMap().isEmpty());

    // A blank name and an empty selection are turned down at once with false. True only means that
    // the input was accepted; whether it was saved is learned from the status line.
    EXPECT_FALSE(page->saveDesktopCollection("", "   ", "", {"aaaaaaaaaaaa"}, false));
    EXPECT_FALSE(page->saveDesktopCollection("", "Work", "", {}, false));
    // Name and description are trimmed. The selection b, a, b is reduced to b, a: the first place
    // of each id counts, and the order chosen by the user is kept.
    EXPECT_TRUE(page->saveDesktopCollection(
        "", " Work ", " Daytime ", {"bbbbbbbbbbbb", "aaaaaaaaaaaa", "bbbbbbbbbbbb"}, true));
    waitForStatus("Work collection saved.");

    ASSERT_EQ(page->collections().size(), 2u);
    const auto& created = page->collections().back();
    // The id is made during the save, so only its form can be checked: twelve lowercase
    // hexadecimal digits.
    EXPECT_TRUE(std::regex_match(created.id, std::regex("[0-9a-f]{12}"))) << created.id;
    EXPECT_EQ(created.name, "Work");
    EXPECT_EQ(created.description, "Daytime");
    EXPECT_EQ(created.itemIds, (std::vector<std::string>{"bbbbbbbbbbbb", "aaaaaaaaaaaa"}));
    EXPECT_TRUE(created.launchWithWindows);
    EXPECT_EQ(created.iconKey, "rocket");
    EXPECT_EQ(created.startupDelaySeconds, 2);
    // The page's list and the stored one must be equal after a save, including the fields the
    // editor does not offer.
    EXPECT_EQ(actions::readModes(config), page->collections());
    EXPECT_EQ(page->collectionSummaries().back(), "Daytime\n2 apps  ·  Starts at sign-in");
}

TEST_F(PageEdits, RenamingKeepsTheRestAndReplacesInPlace) {
    storeLibrary();
    startPage(true);
    // A copy, because the page's own list is replaced by the save below.
    const auto before = page->collections().front();
    EXPECT_EQ(page->collectionSummaries(), QStringList{"2 apps  ·  Favorite  ·  Scheduled 18:30"});
    // The overview leaves out the schedule that the collection page shows for the same entry.
    EXPECT_EQ(page->overviewSummaries(), QStringList{"2 apps  ·  Favorite"});
    // A known id replaces the entry at its place, while an empty id adds a new one. The expected
    // value is the old collection with only name and items changed, so favourite, schedule and
    // icon must survive.
    ASSERT_TRUE(page->saveDesktopCollection("0123456789ab", "Play", "", {"aaaaaaaaaaaa"}, false));
    waitForStatus("Play collection saved.");
    ASSERT_EQ(page->collections().size(), 1u);
    auto expected = before;
    expected.name = "Play";
    expected.itemIds = {"aaaaaaaaaaaa"};
    EXPECT_EQ(page->collections().front(), expected);
    EXPECT_EQ(actions::readModes(config).front(), expected);
}

TEST_F(PageEdits, AStaleIdIsCountedByTheEditorAndRefusedByTheStore) {
    storeLibrary();
    startPage(true);
    // Removing an item does not touch the collections, which leaves "bbbbbbbbbbbb" behind as an id
    // without an item. The overview counts only items that exist, hence 1 and not 2.
    page->removeLaunchItem("bbbbbbbbbbbb");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->launchItems().size() == 1; }, 5000));
    EXPECT_EQ(page->overviewSummaries(), QStringList{"1 apps  ·  Favorite"});

    QSignalSpy editor(page.get(), &desktop::WindowsAgentPageState::collectionEditRequested);
    page->editDesktopCollection("0123456789ab");
    ASSERT_EQ(editor.count(), 1);
    // The editor is handed both ids, the stale one included, and selecting everything returns this
    // selection as it is.
    const QStringList selection = editor[0][0].toMap()["itemIds"].toStringList();
    EXPECT_EQ(selection, (QStringList{"aaaaaaaaaaaa", "bbbbbbbbbbbb"}));
    EXPECT_EQ(page->selectAllLaunchItems(selection), selection);

    const QString before = page->status();
    // The page accepts the input and returns true; the refusal comes later from the store, which
    // checks each id against the library. The collection then still has its two ids.
    ASSERT_TRUE(page->saveDesktopCollection("0123456789ab", "Gaming", "", selection, false));
    waitForStatus(
        "Could not save the collection: The collection contains an app that is not in the "
        "library.");
    EXPECT_EQ(page->collections().front().itemIds.size(), 2u);
    EXPECT_NE(before, page->status());
}

TEST_F(PageEdits, AddingEditingAndRemovingItems) {
    storeLibrary();
    startPage(true);
    // Lines holding only spaces do not count as paths, so this is refused just like the blank name
    // after it.
    EXPECT_FALSE(page->saveNewLaunchItem("Racing", "\r\n  \r\n", true));
    EXPECT_FALSE(page->saveNewLaunchItem("  ", "C:\\race.exe", true));
    // The text is split into lines, each is trimmed and empty ones are dropped: four lines become
    // the two paths C:\a.exe and D:\b.exe. The last argument is the minimized flag.
    ASSERT_TRUE(page->saveNewLaunchItem(" Racing ", "C:\\a.exe\r\n\r\n  D:\\b.exe  ", false));
    waitForStatus("Racing added to the launch library.");
    ASSERT_EQ(page->launchItems().size(), 3u);
    // Copied, since the list changes further down and the id is still needed for removing the
    // item.
    const auto added = page->launchItems().back();
    EXPECT_EQ(added.paths, (std::vector<std::string>{"C:\\a.exe", "D:\\b.exe"}));
    EXPECT_EQ(added.source, "manual");
    EXPECT_FALSE(added.minimized);
    EXPECT_EQ(actions::readLaunchItems(config), page->launchItems());

    QSignalSpy editor(page.get(), &desktop::WindowsAgentPageState::launchItemEditRequested);
    page->editLaunchItem("aaaaaaaaaaaa");
    ASSERT_EQ(editor.count(), 1);
    EXPECT_EQ(editor[0][0].toMap()["name"].toString(), "Steam");
    // A blank name keeps the present one, so the message still says "Steam", while the minimized
    // flag is changed all the same.
    page->saveLaunchItemEdit("aaaaaaaaaaaa", "   ", false);
    waitForStatus("Steam updated.");
    const auto edited = page->launchItems().front();
    EXPECT_EQ(edited.name, "Steam");
    EXPECT_FALSE(edited.minimized);
    // An edit drops the stored icon of the edited item. The neighbour is checked too, because the
    // whole list is written back on each save.
    EXPECT_FALSE(actions::readLaunchItems(config).front().iconPngBase64);
    EXPECT_TRUE(actions::readLaunchItems(config)[1].iconPngBase64);  // the others keep theirs

    page->removeLaunchItem(QString::fromStdString(added.id));
    // Waits for the size of the list and not for a message, as removing an item does not write to
    // the status line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->launchItems().size() == 2; }, 5000));
    EXPECT_EQ(page->status(), "Steam updated.");  // removing leaves the status line alone
    EXPECT_EQ(actions::readLaunchItems(config).size(), 2u);
    // Collections keep the ids of removed items.
    EXPECT_EQ(actions::readModes(config).front().itemIds.size(), 2u);
}

TEST_F(PageEdits, TheSearchFiltersByNameAndSource) {
    storeLibrary();
    startPage(true);
    ASSERT_TRUE(page->saveNewLaunchItem("Notes", "/usr/bin/notes", true));
    waitForStatus("Notes added to the launch library.");
    // Made after the new item was saved, so its count covers only the three queries below.
    QSignalSpy filtered(page.get(), &desktop::WindowsAgentPageState::filteredLaunchItemsChanged);
    // Reads the filtered list anew on each call, so every query is checked against the list it has
    // just produced.
    const auto names = [&] {
        QStringList list;
        for (const auto& entry : page->filteredLaunchItems()) {
            list.append(entry.toMap()["name"].toString());
        }
        return list;
    };
    // The query is trimmed and its case ignored. The next two match no name but the source: one
    // item was added by hand, the other two were discovered, and they keep the library's order.
    page->setAppQuery("  STEAM ");
    EXPECT_EQ(names(), QStringList{"Steam"});
    page->setAppQuery("manual");
    EXPECT_EQ(names(), QStringList{"Notes"});
    page->setAppQuery("discovered");
    EXPECT_EQ(names(), (QStringList{"Steam", "Editor"}));
    EXPECT_EQ(filtered.count(), 3);
}

TEST_F(PageEdits, AFailedSaveIsShownAndChangesNothing) {
    storeLibrary();
    startPage(true);
    // Copies of both lists from before the failure, to compare with the page after each refused
    // save.
    const auto items = page->launchItems();
    const auto collections = page->collections();
    // Only after start-up, which needs the lock itself. All three inputs below are valid and are
    // accepted, so each failure can come only from saving.
    breakTheLock();
    ASSERT_TRUE(page->saveNewLaunchItem("Racing", "C:\\race.exe", true));
    waitForStatusStart("Could not save the launch library: ");
    EXPECT_EQ(page->launchItems(), items);
    ASSERT_TRUE(page->saveDesktopCollection("", "Work", "", {"aaaaaaaaaaaa"}, false));
    waitForStatusStart("Could not save the collection: ");
    EXPECT_EQ(page->collections(), collections);
    page->savePairingSettings("Desk", "AA:BB:CC:DD:EE:FF", "");
    waitForStatusStart("Could not save the pairing settings: ");
    // The page takes over a new name only after the save has succeeded, so the host name is still
    // there.
    EXPECT_EQ(page->pcName(), "desk-pc");
}

TEST_F(PageEdits, PairingSettingsAreNormalisedAndChecked) {
    identity.reset();
    startPage(true);
    // Three forms are refused: a digit that is not hexadecimal, twelve digits without separators,
    // and an empty text. The check happens in the call itself, so the status can be read without
    // waiting, and nothing reaches the store.
    page->savePairingSettings("Study", "GG:BB:CC:DD:EE:FF", "");
    EXPECT_EQ(page->status(), "The MAC address is invalid.");
    page->savePairingSettings("Study", "aabbccddeeff", "");
    EXPECT_EQ(page->status(), "The MAC address is invalid.");
    page->savePairingSettings("Study", "", "");
    EXPECT_EQ(page->status(), "The MAC address is invalid.");
    EXPECT_TRUE(agent::readPairingSettings(config).empty());

    // Fields are trimmed and hyphens become colons, while the case of the letters is kept: "
    // 00-1A-2b-3C-4d-5E " is stored as "00:1A:2b:3C:4d:5E".
    page->savePairingSettings(" Study ", " 00-1A-2b-3C-4d-5E ", " 10.0.0.255 ");
    waitForStatus("Pairing settings saved. Scan the QR code from your phone.");
    EXPECT_EQ(page->pcName(), "Study");
    EXPECT_EQ(page->mac(), "00:1A:2b:3C:4d:5E");
    EXPECT_EQ(page->broadcast(), "10.0.0.255");
    // The whole entry is compared, which shows that a missing relay address is stored as an empty
    // text and not left out.
    EXPECT_EQ(agent::readPairingSettings(config), (Json{{"name", "Study"},
                                                        {"mac", "00:1A:2b:3C:4d:5E"},
                                                        {"broadcast", "10.0.0.255"},
                                                        {"remoteRelayUrl", ""}}));
}

// The link and phone-list calls of the account ask the admin context at call time.
TEST_F(PageEdits, TheAdminContextNamesThePcAsLastSaved) {
    config.writeConfig(Json{{"pairingSettings", {{"name", "Study PC"}}}});
    startPage(true);
    // Fetches the context afresh on each call, as the account does. The provider is copied under
    // the lock and run after its release, on a context of the test's own.
    const auto adminName = [&] {
        account::AdminContextProvider given;
        {
            std::lock_guard lock(accountCalls.mutex);
            given = provider;
        }
        boost::asio::io_context io;
        const auto context = runUntilDone(io, given());
        return context ? context->name : "no context";
    };
    ASSERT_EQ(adminName(), "Study PC");
    // Each save names the page's PC differently from the one before.
    for (const auto& [saved, named] : std::vector<std::pair<QString, std::string>>{
             {"Den", "Den"}, {"  ", "desk-pc"}, {" Attic ", "Attic"}}) {
        // A name of two spaces is saved as empty, and the admin context then falls back to the
        // host name "desk-pc" while the page itself shows the empty name.
        page->savePairingSettings(saved, "AA:BB:CC:DD:EE:FF", "");
        // Each save ends with the same status text, so waiting for that could end on the message
        // of the save before. The name differs every time and marks the right one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->pcName() == saved.trimmed(); }, 5000));
        EXPECT_EQ(adminName(), named) << '"' << saved.toStdString() << '"';
    }
}

TEST_F(PageEdits, AStoredRelayAddressThatTheServiceDoesNotAllowIsRefused) {
    // Start-up takes the stored address as it is; it is checked only when the settings are saved.
    config.writeConfig(Json{{"pairingSettings", {{"remoteRelayUrl", "https://relay.example"}}}});
    startPage(true);
    EXPECT_EQ(page->remoteRelayUrl(), "https://relay.example");
    page->savePairingSettings("Study", "AA:BB:CC:DD:EE:FF", "");
    waitForStatus("The remote relay URL is invalid.");
    // The refusal covers the whole save: the old address stays and the new name is not written
    // either.
    EXPECT_EQ(agent::readPairingSettings(config)["remoteRelayUrl"], "https://relay.example");
    EXPECT_FALSE(agent::readPairingSettings(config).contains("name"));
}

TEST_F(PageEdits, TheCodeIsMadeOnceAndReplacedOnlyOnRefresh) {
    identity.reset();
    // The leading space comes straight from the store, since start-up does not trim the MAC
    // address. The page is therefore ready but not pairable, and asking for a code gives none.
    config.writeConfig(Json{{"pairingSettings", {{"mac", " AA:BB:CC:DD:EE:FF"}}}});
    startPage(true);
    ASSERT_TRUE(page->ready());
    EXPECT_FALSE(page->pairable()) << "a leading space fails the test";
    page->ensurePairingOffer();
    EXPECT_TRUE(page->pairingOfferText().isEmpty());

    // Attached before the save to catch the change to pairable. The check asks for at least one
    // signal, as a save may announce its details more than once.
    QSignalSpy details(page.get(), &desktop::WindowsAgentPageState::pairingDetailsChanged);
    page->savePairingSettings("", " AA:BB:CC:DD:EE:FF", "");
    waitForStatus("Pairing settings saved. Scan the QR code from your phone.");
    EXPECT_TRUE(page->pairable());
    EXPECT_GE(details.count(), 1);
    EXPECT_EQ(page->pcName(), "");
    EXPECT_EQ(page->pairingName(),
              "desk-pc");  // an empty name is saved; the code carries the host's

    // The first call makes the code and the second finds it there. The repeat matters because a
    // new code would replace the one a phone is just scanning.
    page->ensurePairingOffer();
    const QString first = page->pairingOfferText();
    ASSERT_TRUE(first.startsWith("TESSARAN2:")) << first.toStdString();
    EXPECT_TRUE(first.contains("\"name\":\"desk-pc\""));
    page->ensurePairingOffer();
    EXPECT_EQ(page->pairingOfferText(), first);

    page->savePairingSettings("Study", "AA:BB:CC:DD:EE:FF", "");
    // The status text already shown is the same as after this save, so the new name is what tells
    // that it has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->pcName() == "Study"; }, 5000));
    page->ensurePairingOffer();
    EXPECT_EQ(page->pairingOfferText(), first) << "saving does not replace a shown code";
    // Only an explicit refresh picks up saved changes: the code kept until now still says
    // "desk-pc", and the new one says "Study".
    page->refreshPairingOffer();
    EXPECT_NE(page->pairingOfferText(), first);
    EXPECT_TRUE(page->pairingOfferText().contains("\"name\":\"Study\""));
}

TEST_F(PageEdits, ThePageIsNotPairableBeforeItIsReady) {
    startCore(true);
    // The page is made but not started, the state before any result of start-up has arrived.
    // Asking for a code must then do nothing, not make one without a name.
    page = std::make_unique<desktop::WindowsAgentPageState>(context());
    EXPECT_FALSE(page->pairable());
    EXPECT_EQ(page->pairingName(), "");
    page->ensurePairingOffer();
    EXPECT_TRUE(page->pairingOfferText().isEmpty());
}

}  // namespace
}  // namespace tessaran::test
