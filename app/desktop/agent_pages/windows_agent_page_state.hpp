#pragma once

#include "app/desktop/agent_pages/agent_page_core.hpp"
#include "app/desktop/shell/desktop_context.hpp"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaran::desktop {

// The controller of the desktop window, shown to QML as AgentPageState: everything the pages
// show, the window's start-up, the pairing poll with its approval, and the pages' actions. Lives
// on the Qt thread and reaches the core only through the bridge; results that arrive after
// dispose (or destruction) change nothing.
class WindowsAgentPageState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AgentPageState)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString ipv4Summary READ ipv4Summary NOTIFY ipv4SummaryChanged)
    Q_PROPERTY(QString agentIp READ agentIp NOTIFY agentIpChanged)
    Q_PROPERTY(QString pcName READ pcName NOTIFY pcNameChanged)
    Q_PROPERTY(QString mac READ mac NOTIFY macChanged)
    Q_PROPERTY(QString broadcast READ broadcast NOTIFY broadcastChanged)
    Q_PROPERTY(QString remoteRelayUrl READ remoteRelayUrl NOTIFY remoteRelayUrlChanged)
    Q_PROPERTY(bool networkDetected READ networkDetected NOTIFY networkDetectedChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(QString appQuery READ appQuery WRITE setAppQuery NOTIFY appQueryChanged)
    Q_PROPERTY(int pageIndex READ pageIndex WRITE setPageIndex NOTIFY pageIndexChanged)
    Q_PROPERTY(QVariantList launchItems READ launchItemsForQml NOTIFY launchItemsChanged)
    Q_PROPERTY(QVariantList collections READ collectionsForQml NOTIFY collectionsChanged)
    Q_PROPERTY(QString pairingOfferText READ pairingOfferText NOTIFY pairingOfferTextChanged)
    Q_PROPERTY(bool approvalOpen READ approvalOpen NOTIFY approvalOpenChanged)
    Q_PROPERTY(bool pairable READ pairable NOTIFY pairingDetailsChanged)
    Q_PROPERTY(QString hostName READ hostName CONSTANT)
    Q_PROPERTY(QString pairingName READ pairingName NOTIFY pairingDetailsChanged)
    Q_PROPERTY(
        QVariantList filteredLaunchItems READ filteredLaunchItems NOTIFY filteredLaunchItemsChanged)
    Q_PROPERTY(QStringList collectionSummaries READ collectionSummaries NOTIFY summariesChanged)
    Q_PROPERTY(QStringList overviewSummaries READ overviewSummaries NOTIFY summariesChanged)

public:
    static constexpr int kLastPage = 6;

    // Made by QML: takes the window's context (idle without one).
    explicit WindowsAgentPageState(QObject* parent = nullptr);
    WindowsAgentPageState(DesktopContext context, QObject* parent = nullptr);
    ~WindowsAgentPageState() override;

    // Runs _prepare and _loadWindowsProfileIdentity without waiting for either. Once only.
    Q_INVOKABLE void start();
    // Cancels the pairing poll; every later result is dropped.
    Q_INVOKABLE void dispose();

    Q_INVOKABLE void discoverPrograms();
    Q_INVOKABLE void enableAutoStart();
    Q_INVOKABLE void setPageIndex(int index);
    // The approval dialog's answers for the request it was opened for.
    Q_INVOKABLE void approvePairing(const QString& requestId, const QString& code);
    Q_INVOKABLE void denyPairing(const QString& requestId);

    // The pairing page's code: made when there is none (and the PC is pairable), and anew on
    // "Refresh QR code".
    Q_INVOKABLE void ensurePairingOffer();
    Q_INVOKABLE void refreshPairingOffer();

    // The editors. Each edit… asks the window for its dialog (or, for a collection with an
    // empty library, reports why not); the dialog hands its values to the matching save.
    Q_INVOKABLE void editPairingSettings();
    Q_INVOKABLE void savePairingSettings(const QString& name, const QString& mac,
                                         const QString& broadcast);
    // id "" creates a collection.
    Q_INVOKABLE void editDesktopCollection(const QString& id);
    Q_INVOKABLE QStringList selectAllLaunchItems(const QStringList& selection) const;
    // False, and nothing saved, when the name is blank or no app is selected.
    Q_INVOKABLE bool saveDesktopCollection(const QString& id, const QString& name,
                                           const QString& description, const QStringList& itemIds,
                                           bool launchWithWindows);
    Q_INVOKABLE void addLaunchItem();
    // False, and nothing saved, when the name is blank or no path remains.
    Q_INVOKABLE bool saveNewLaunchItem(const QString& name, const QString& pathsText,
                                       bool minimized);
    Q_INVOKABLE void editLaunchItem(const QString& id);
    Q_INVOKABLE void saveLaunchItemEdit(const QString& id, const QString& name, bool minimized);
    Q_INVOKABLE void removeLaunchItem(const QString& id);

    // One pairing poll (the timer's tick).
    void checkPhonePairingRequests();

    bool ready() const { return secret_.has_value() && !agentIp_.isEmpty(); }
    QString ipv4Summary() const { return ipv4Summary_; }
    QString agentIp() const { return agentIp_; }
    QString pcName() const { return pcName_; }
    QString mac() const { return mac_; }
    QString broadcast() const { return broadcast_; }
    QString remoteRelayUrl() const { return remoteRelayUrl_; }
    bool networkDetected() const { return networkDetected_; }
    QString status() const { return status_; }
    bool scanning() const { return scanning_; }
    QString appQuery() const { return appQuery_; }
    void setAppQuery(const QString& query);
    int pageIndex() const { return pageIndex_; }
    const std::vector<LaunchItem>& launchItems() const { return launchItems_; }
    const std::vector<LaunchProfile>& collections() const { return collections_; }
    QVariantList launchItemsForQml() const;
    QVariantList collectionsForQml() const;
    QString pairingOfferText() const { return pairingOfferText_; }
    bool approvalOpen() const { return approvalOpen_; }
    bool pairable() const;
    QString hostName() const;
    QString pairingName() const;
    QVariantList filteredLaunchItems() const;
    QStringList collectionSummaries() const;
    QStringList overviewSummaries() const;
    bool checkingPairing() const { return checkingPairing_; }
    bool secretKnown() const { return secret_.has_value(); }
    bool pairingPollRunning() const { return pairingTimer_.isActive(); }
    bool disposed() const { return disposed_; }
    const std::set<std::string>& handledPairingIds() const { return handledPairingIds_; }

    // This PC as the pairing code describes it; nothing until the page is ready.
    std::optional<Device> pairingDevice() const;

signals:
    void readyChanged();
    void ipv4SummaryChanged();
    void agentIpChanged();
    void pcNameChanged();
    void macChanged();
    void broadcastChanged();
    void remoteRelayUrlChanged();
    void networkDetectedChanged();
    void statusChanged();
    void scanningChanged();
    void appQueryChanged();
    void pageIndexChanged();
    void launchItemsChanged();
    void collectionsChanged();
    void pairingOfferTextChanged();
    void approvalOpenChanged();
    void pairingDetailsChanged();
    void filteredLaunchItemsChanged();
    void summariesChanged();
    // The editors' dialogs, asked for by the edit operations.
    void pairingSettingsEditRequested();
    // The collection as the editor starts from it (an empty map for a new one).
    void collectionEditRequested(const QVariantMap& collection);
    void launchItemAddRequested();
    void launchItemEditRequested(const QVariantMap& item);
    // Ask the user about this phone; answered with approvePairing or denyPairing.
    void approvalRequested(const QString& requestId, const QString& line);
    // A short message shown for a few seconds.
    void notice(const QString& text);

private:
    // Runs a core operation; done runs on this thread unless the page has gone meanwhile.
    template <typename Operation, typename Done>
    void onCore(Operation operation, Done done);
    // A hook for the core thread whose calls reach f here while the page is shown.
    template <typename... Args, typename F>
    std::function<void(Args...)> hook(F f);

    void prepare();
    void loadWindowsProfileIdentity();
    void fetchAccountProfile();
    void applyAccountProfile(const Json& profile);
    void startPairingPoll();
    void apply(PreparedPage page);
    void answerPairing(const QString& requestId, std::string action);
    void finishApproval();
    void connectDerivedSignals();
    void setLaunchItems(std::vector<LaunchItem> items);
    void setCollections(std::vector<LaunchProfile> collections);
    void saveLaunchItems(std::vector<LaunchItem> items, std::function<void()> saved);

    void setStatus(const QString& status);
    void setScanning(bool scanning);
    void setApprovalOpen(bool open);
    void setSecret(std::string secret);
    void setPcName(const QString& name);
    void setText(QString& field, const QString& value, void (WindowsAgentPageState::*changed)());
    void emitReadyIfChanged(bool before);

    std::optional<DesktopContext> context_;
    std::shared_ptr<AgentPageCore> core_;
    bool started_ = false;
    bool disposed_ = false;

    std::optional<std::string> secret_;
    QString ipv4Summary_ = QStringLiteral("…");
    QString agentIp_;
    QString pcName_;
    QString mac_;
    QString broadcast_;
    QString remoteRelayUrl_;
    bool networkDetected_ = false;
    QString pairingOfferText_;
    QString status_ = QStringLiteral("Starting the background agent…");
    std::optional<QString> linkStatus_;
    bool scanning_ = false;
    std::vector<LaunchItem> launchItems_;
    std::vector<LaunchProfile> collections_;
    QString appQuery_;
    int pageIndex_ = 0;
    QTimer pairingTimer_;
    bool checkingPairing_ = false;
    bool approvalOpen_ = false;
    QString openRequestId_;
    std::set<std::string> handledPairingIds_;
};

// The message of a failed operation, as the pages show it after their own sentence.
QString errorText(const std::exception_ptr& error);

}  // namespace tessaran::desktop
