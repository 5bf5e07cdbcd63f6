// The agent page's editors and what the pages derive from its lists: the pairing code and the
// pairing settings, collections, and the launch library.
#include "app/desktop/agent_pages/json_variant.hpp"
#include "app/desktop/agent_pages/page_core_calls.hpp"
#include "app/desktop/agent_pages/page_rules.hpp"
#include "app/desktop/shell/platform_wording.hpp"
#include "app/pairing/pairing_offer.hpp"
#include "app/store/secrets.hpp"

#include <algorithm>

namespace tessaran::desktop {

namespace {

constexpr std::size_t kIdLength = 12;

// Shortens a freshly generated secret to its first 12 characters to serve as a record id. Nothing
// here compares it with the ids in use; uniqueness rests on the generator.
std::string newId() {
    return agent::generateSecret().substr(0, kIdLength);
}

std::vector<std::string> toIds(const QStringList& list) {
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(list.size()));
    for (const auto& id : list) {
        ids.push_back(id.toStdString());
    }
    return ids;
}

QStringList fromIds(const std::vector<std::string>& ids) {
    QStringList list;
    for (const auto& id : ids) {
        list.append(QString::fromStdString(id));
    }
    return list;
}

}  // namespace

// Chains signals to signals, so that values computed on demand are read again when one of their
// inputs changes. A new input to pairable(), the filtered list or the summaries needs its signal
// added here, or bindings keep the old value. Each call adds connections, so a second call would
// make the derived signals fire twice per change.
void WindowsAgentPageState::connectDerivedSignals() {
    for (auto changed : {&WindowsAgentPageState::readyChanged, &WindowsAgentPageState::macChanged,
                         &WindowsAgentPageState::pcNameChanged}) {
        connect(this, changed, this, &WindowsAgentPageState::pairingDetailsChanged);
    }
    for (auto changed :
         {&WindowsAgentPageState::launchItemsChanged, &WindowsAgentPageState::appQueryChanged}) {
        connect(this, changed, this, &WindowsAgentPageState::filteredLaunchItemsChanged);
    }
    // The summaries count only apps still in the library, so they depend on the launch items as
    // well as on the collections.
    for (auto changed :
         {&WindowsAgentPageState::launchItemsChanged, &WindowsAgentPageState::collectionsChanged}) {
        connect(this, changed, this, &WindowsAgentPageState::summariesChanged);
    }
}

void WindowsAgentPageState::setLaunchItems(std::vector<LaunchItem> items) {
    // Equal lists are dropped without a signal, which spares the views a rebuild and keeps the
    // derived signals quiet.
    if (launchItems_ != items) {
        launchItems_ = std::move(items);
        emit launchItemsChanged();
    }
}

void WindowsAgentPageState::setCollections(std::vector<LaunchProfile> collections) {
    if (collections_ != collections) {
        collections_ = std::move(collections);
        emit collectionsChanged();
    }
}

// Needs both the page's start-up to be ready and a usable MAC address; connectDerivedSignals
// announces changes of either.
bool WindowsAgentPageState::pairable() const {
    return ready() && isPairableMac(mac_.toStdString());
}

QString WindowsAgentPageState::hostName() const {
    return core_ ? QString::fromStdString(core_->hostName()) : QString();
}

QString WindowsAgentPageState::pairingName() const {
    const auto device = pairingDevice();
    return device ? QString::fromStdString(device->name) : QString();
}

QVariantList WindowsAgentPageState::filteredLaunchItems() const {
    const std::string query = appQuery_.toStdString();
    QVariantList list;
    // Builds the list anew on each read, in library order, passing each match through JSON to
    // become a map that QML can read.
    for (const auto& item : launchItems_) {
        if (matchesAppQuery(item, query)) {
            list.append(toVariant(item.toJson()));
        }
    }
    return list;
}

QStringList WindowsAgentPageState::collectionSummaries() const {
    // Without a context the platform's default wording is used, so the summaries can still be
    // built.
    const PlatformWording& wording = context_ ? *context_->wording : platformWording();
    QStringList summaries;
    for (const auto& collection : collections_) {
        summaries.append(QString::fromStdString(
            collectionSummary(collection, launchItems_, wording.startsWithSystem)));
    }
    return summaries;
}

QStringList WindowsAgentPageState::overviewSummaries() const {
    QStringList summaries;
    // Keeps one summary per collection in the order of collections_, so a view can pair them by
    // index.
    for (const auto& collection : collections_) {
        summaries.append(QString::fromStdString(overviewSummary(collection, launchItems_)));
    }
    return summaries;
}

void WindowsAgentPageState::ensurePairingOffer() {
    // Creates an offer only when there is none yet; refreshPairingOffer replaces an existing one.
    if (pairingOfferText_.isEmpty()) {
        refreshPairingOffer();
    }
}

void WindowsAgentPageState::refreshPairingOffer() {
    // Returning here leaves the present offer text as it was; it is not cleared.
    if (disposed_ || !pairable()) {
        return;
    }
    // Signing an offer is a pure computation over the page's own values.
    const auto offer = agent::createPairingQrOffer(*pairingDevice());
    setText(pairingOfferText_, QString::fromStdString(offer.qrText),
            &WindowsAgentPageState::pairingOfferTextChanged);
}

void WindowsAgentPageState::editPairingSettings() {
    if (!disposed_) {
        emit pairingSettingsEditRequested();
    }
}

// Checks and trims the input on the page, sends it to the core, and changes the page's own values
// only once the core reports success. A failed or refused save therefore leaves the page showing
// what it showed before, with a status that says why.
void WindowsAgentPageState::savePairingSettings(const QString& name, const QString& mac,
                                                const QString& broadcast) {
    if (!context_ || disposed_) {
        return;
    }
    // The core receives the colon form, so "AA-BB-CC-DD-EE-FF" is saved and later shown as
    // "AA:BB:CC:DD:EE:FF". Twelve digits without separators are refused, although pairable() would
    // accept them.
    const auto colon = colonMac(mac.trimmed().toStdString());
    if (!colon) {
        setStatus(QStringLiteral("The MAC address is invalid."));
        return;
    }
    PairingSettingsEdit settings{
        .name = name.trimmed().toStdString(),
        .mac = *colon,
        .broadcast = broadcast.trimmed().toStdString(),
        .remoteRelayUrl = remoteRelayUrl_.toStdString(),
    };
    onCore(
        [core = core_, settings] { return core->savePairingSettings(settings); },
        [this, settings](std::exception_ptr error, bool saved) {
            // The error comes first, because false in saved stands for a refused relay address and
            // not for a failed write.
            if (error) {
                setStatus(QStringLiteral("Could not save the pairing settings: ") +
                          errorText(error));
                return;
            }
            if (!saved) {
                setStatus(QStringLiteral("The remote relay URL is invalid."));
                return;
            }
            // These values come from the captured settings, not from the dialog's arguments, which
            // were references and are no longer valid when this runs.
            setPcName(QString::fromStdString(settings.name));
            setText(mac_, QString::fromStdString(settings.mac), &WindowsAgentPageState::macChanged);
            setText(broadcast_, QString::fromStdString(settings.broadcast),
                    &WindowsAgentPageState::broadcastChanged);
            setText(remoteRelayUrl_, QString::fromStdString(settings.remoteRelayUrl),
                    &WindowsAgentPageState::remoteRelayUrlChanged);
            setStatus(QStringLiteral("Pairing settings saved. Scan the QR code from your phone."));
        });
}

// Opens the collection editor by signal. An empty map asks for a new collection, which is also
// what an unknown id leads to; a known id sends the record's values.
void WindowsAgentPageState::editDesktopCollection(const QString& id) {
    if (disposed_) {
        return;
    }
    // A collection needs at least one app, so with an empty library the editor could not be
    // completed and is not opened.
    if (launchItems_.empty()) {
        setStatus(QStringLiteral("Discover apps first, then create a collection."));
        return;
    }
    const auto found =
        std::find_if(collections_.begin(), collections_.end(),
                     [&](const LaunchProfile& c) { return c.id == id.toStdString(); });
    if (id.isEmpty() || found == collections_.end()) {
        emit collectionEditRequested(QVariantMap());
        return;
    }
    // Works on a copy: duplicates disappear from what the editor shows, while collections_ changes
    // only through a save.
    LaunchProfile start = *found;
    start.itemIds = uniqueIds(start.itemIds);
    emit collectionEditRequested(toVariant(start.toJson()).toMap());
}

QStringList WindowsAgentPageState::selectAllLaunchItems(const QStringList& selection) const {
    // Returns the new selection without storing it; the editor keeps its own until it saves.
    return fromIds(selectAll(toIds(selection), launchItems_));
}

// False means only that the edit is incomplete: a blank name or no selected app. True says that
// the input was accepted, not that it was saved, since the write finishes later and reports
// through the status.
bool WindowsAgentPageState::saveDesktopCollection(const QString& id, const QString& name,
                                                  const QString& description,
                                                  const QStringList& itemIds,
                                                  bool launchWithWindows) {
    const CollectionEdit edit{
        .name = name.toStdString(),
        .description = description.toStdString(),
        .itemIds = uniqueIds(toIds(itemIds)),
        .launchWithWindows = launchWithWindows,
    };
    // Comes before the context check, so incomplete input is refused even when there is no core to
    // save to.
    if (!isCompleteEdit(edit)) {
        return false;
    }
    if (!context_ || disposed_) {
        return true;
    }
    // An id that is no longer in the list leaves this empty, and the edit is then saved as a new
    // collection under a fresh id.
    std::optional<LaunchProfile> existing;
    if (!id.isEmpty()) {
        const auto found =
            std::find_if(collections_.begin(), collections_.end(),
                         [&](const LaunchProfile& c) { return c.id == id.toStdString(); });
        if (found != collections_.end()) {
            existing = *found;
        }
    }
    LaunchProfile saved = editedCollection(existing, edit, newId());
    onCore([core = core_, saved] { return core->upsertCollection(saved); },
           [this, saved](std::exception_ptr error) {
               if (error) {
                   setStatus(QStringLiteral("Could not save the collection: ") + errorText(error));
                   return;
               }
               // Merges into the list as it is when the save completes, not as it was when the
               // save began, so collections changed in the meantime are kept.
               setCollections(withCollection(collections_, saved));
               setStatus(QString::fromStdString(saved.name) + QStringLiteral(" collection saved."));
           });
    return true;
}

void WindowsAgentPageState::addLaunchItem() {
    if (!disposed_) {
        emit launchItemAddRequested();
    }
}

// Has the same result rule as saveDesktopCollection: false only when the trimmed name is empty or
// no path remains, true once the input is accepted.
bool WindowsAgentPageState::saveNewLaunchItem(const QString& name, const QString& pathsText,
                                              bool minimized) {
    auto item = manualItem(name.toStdString(), pathsText.toStdString(), minimized, newId());
    if (!item) {
        return false;
    }
    if (!context_ || disposed_) {
        return true;
    }
    // Extends a copy; launchItems_ stays as it is until the core has stored the longer list.
    auto items = launchItems_;
    items.push_back(*item);
    const QString added = QString::fromStdString(item->name);
    saveLaunchItems(std::move(items), [this, added] {
        setStatus(added + QStringLiteral(" added to the launch library."));
    });
    return true;
}

void WindowsAgentPageState::editLaunchItem(const QString& id) {
    if (disposed_) {
        return;
    }
    const auto found = std::find_if(launchItems_.begin(), launchItems_.end(),
                                    [&](const LaunchItem& i) { return i.id == id.toStdString(); });
    // An unknown id opens nothing, since this path is for existing items only.
    if (found != launchItems_.end()) {
        emit launchItemEditRequested(toVariant(found->toJson()).toMap());
    }
}

void WindowsAgentPageState::saveLaunchItemEdit(const QString& id, const QString& name,
                                               bool minimized) {
    if (!context_ || disposed_) {
        return;
    }
    const auto found = std::find_if(launchItems_.begin(), launchItems_.end(),
                                    [&](const LaunchItem& i) { return i.id == id.toStdString(); });
    if (found == launchItems_.end()) {
        return;
    }
    const LaunchItem edited = editedItem(*found, name.toStdString(), minimized);
    // Takes the name from the edited record and not from the argument: a blank name keeps the old
    // one, and the status should show the name that was saved.
    const QString newName = QString::fromStdString(edited.name);
    saveLaunchItems(withItemReplaced(launchItems_, edited),
                    [this, newName] { setStatus(newName + QStringLiteral(" updated.")); });
}

void WindowsAgentPageState::removeLaunchItem(const QString& id) {
    if (!context_ || disposed_) {
        return;
    }
    // The null callback means that a successful removal sets no status; a failure still does. An
    // unknown id saves the same list again, and setLaunchItems then emits nothing.
    saveLaunchItems(withoutItem(launchItems_, id.toStdString()), nullptr);
}

// The shared path for adding, editing and removing items. It sends the complete new list, so
// callers build it from launchItems_ first. The callback runs only after success, and onCore drops
// the outcome altogether once the page is disposed.
void WindowsAgentPageState::saveLaunchItems(std::vector<LaunchItem> items,
                                            std::function<void()> saved) {
    onCore(
        [core = core_, items] { return core->saveLaunchItems(items); },
        [this, items, saved = std::move(saved)](std::exception_ptr error) {
            if (error) {
                setStatus(QStringLiteral("Could not save the launch library: ") + errorText(error));
                return;
            }
            // The list is replaced before the callback runs, so the views already have the change
            // when the status text appears.
            setLaunchItems(items);
            // An empty std::function throws when it is called, and removeLaunchItem passes one.
            if (saved) {
                saved();
            }
        });
}

}  // namespace tessaran::desktop
