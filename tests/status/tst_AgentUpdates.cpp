#include "app/ModelFixture.h"
#include "cli/Errors.h"
#include "cli/RunnerFixture.h"
#include "status/AgentUpdateProbe.h"
#include "status/AgentVersion.h"
#include "status/FakeAgent.h"
#include "support/RawHttpServer.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

using namespace tallowmere;
using namespace std::chrono_literals;
using testing::optionalText;

namespace {

// Sets (or, with nullptr, removes) one variable for the lifetime of the object.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const char *value)
        : m_name(name)
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable() { qunsetenv(m_name); }

private:
    const char *m_name;
};

QString text(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("(none)"));
}

// A registry document of exactly `size` bytes.
QByteArray documentOfSize(qsizetype size)
{
    const QByteArray head = R"({"version":"1.4.0","readme":")";
    return head + QByteArray(size - head.size() - 2, 'x') + "\"}";
}

void makeExecutable(const QString &path, const QByteArray &script)
{
    testing::writeFile(path, script);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// A runtime whose `node` link leads to a Node.js folder where `npm` prints `registry` and notes each
// call in $HOME/npm-calls.
void installRuntimeNpm(const QString &home, const QByteArray &registry)
{
    const QString bin = home + QStringLiteral("/node-dist/bin");
    makeExecutable(bin + QStringLiteral("/node"), "#!/bin/sh\nexit 0\n");
    makeExecutable(bin + QStringLiteral("/npm"),
                   "#!/bin/sh\nprintf '%s|%s\\n' \"$*\" \"$NPM_CONFIG_USERCONFIG\" >>\"$HOME/npm-calls\"\n"
                   "printf '%s\\n' '" +
                       registry + "'\n");
    const QString runtime = home + QStringLiteral("/.tallowmere/mac-app-runtime");
    QDir().mkpath(runtime);
    QFile::link(bin + QStringLiteral("/node"), runtime + QStringLiteral("/node"));
}

QString runtimeNpmrc(const QString &home)
{
    return home + QStringLiteral("/.tallowmere/mac-app-runtime/pnpm-config/npmrc");
}

} // namespace

class AgentVersionTest : public QObject {
    Q_OBJECT

    struct NewerRow {
        const char *name;
        const char *candidate;
        const char *current;
        bool newer;
    };
    static constexpr NewerRow newerRows[] = {
        {"patch above", "1.2.4", "1.2.3", true},
        {"missing pieces are zero", "1.3", "1.2.9", true},
        {"equal", "1.2.3", "1.2.3", false},
        {"a release outranks its prerelease", "1.0.0", "1.0.0-beta.9", true},
        {"a prerelease ranks below its release", "1.0.0-beta.9", "1.0.0", false},
        {"numeric identifiers compare as numbers", "1.0.0-beta.10", "1.0.0-beta.9", true},
        {"more identifiers rank above", "1.0.0-beta.1.1", "1.0.0-beta.1", true},
        {"fewer identifiers rank below", "1.0.0-beta.1", "1.0.0-beta.1.1", false},
        {"equal prereleases", "1.0.0-beta.2", "1.0.0-beta.2", false},
        {"text outranks a number", "1.0.0-rc", "1.0.0-1", true},
        {"a number ranks below text", "1.0.0-1", "1.0.0-rc", false},
        {"literal order puts upper case first", "1.0.0-Beta", "1.0.0-alpha", false},
        {"build metadata is ignored", "1.0.0+build.7", "1.0.0", false},
        {"anything goes after the first plus", "1.0.1+build-7.x..y", "1.0.0", true},
        {"four numbers do not parse", "1.2.3.4", "1.0.0", false},
        {"a leading v does not parse", "v2.0.0", "1.0.0", false},
        {"one number", "2", "1.9.9", true},
        {"leading zeros", "1.0.010", "1.0.9", true},
        {"the largest 64-bit number", "9223372036854775807", "9223372036854775806", true},
        {"beyond 64 bits does not parse", "9223372036854775808", "1.0.0", false},
        {"beyond 64 bits does not wrap", "1.0.0", "18446744073709551617", false},
        {"an identifier beyond 64 bits is text", "1.0.0-99999999999999999999", "1.0.0-1", true},
        {"a negative identifier is a number", "1.0.0-1", "1.0.0--1", true},
        {"a dash inside an identifier", "1.0.0-rc-2", "1.0.0-rc-10", true},
        {"an empty identifier does not parse", "1.0.0-rc..1", "1.0.0-rc", false},
        {"an empty prerelease does not parse", "1.0.0-", "0.9.0", false},
        {"an empty number does not parse", "1..2", "1.0.0", false},
        // U+10400 is stored as the surrogates D801 DC00, which order below U+FF21.
        {"code units, not code points", "1.0.0-𐐀", "1.0.0-Ａ", false},
        {"code units, the other way", "1.0.0-Ａ", "1.0.0-𐐀", true},
    };

    struct SanitizedRow {
        const char *name;
        const char *text;
        const char *sanitized;
    };
    static constexpr SanitizedRow sanitizedRows[] = {
        {"absent", nullptr, nullptr},
        {"empty", "", nullptr},
        {"blanks only", " \t\r\n", nullptr},
        {"leading blank, trailing line break", " 1.4.0-beta.3\n", "1.4.0-beta.3"},
        {"no-break spaces", "\u00a01.4.0\u00a0", "1.4.0"},
        {"inner blank", "1.4.0 beta", nullptr},
        {"64 bytes", "1.0.0-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "1.0.0-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"65 bytes", "1.0.0-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", nullptr},
        {"64 bytes in 46 characters", "1.0.0-測測測測測測測測測測測測測測測測測測測a",
         "1.0.0-測測測測測測測測測測測測測測測測測測測a"},
        {"65 bytes in 47 characters", "1.0.0-測測測測測測測測測測測測測測測測測測測ab", nullptr},
        {"letters of another script", "1.0.0-測試", "1.0.0-測試"},
        {"a combining mark", "1.0.0-e\u0301", "1.0.0-e\u0301"},
        {"a non-Latin digit", "1.\u0662.3", nullptr},
        {"an underscore", "1.0.0-beta_1", nullptr},
        {"build metadata", "1.0.0+exp.sha.5114f85", "1.0.0+exp.sha.5114f85"},
        {"a leading v", "v1.0.0", nullptr},
        {"an empty identifier", "1.0.0-rc..1", nullptr},
    };

private slots:
    void isNewer_data() { testing::addRows(newerRows); }
    void isNewer()
    {
        const NewerRow &row = testing::currentRow(newerRows);
        QCOMPARE(AgentVersion::isNewer(QString::fromUtf8(row.candidate), QString::fromUtf8(row.current)),
                 row.newer);
    }

    void sanitized_data() { testing::addRows(sanitizedRows); }
    void sanitized()
    {
        const SanitizedRow &row = testing::currentRow(sanitizedRows);
        QCOMPARE(text(AgentVersion::sanitized(optionalText(row.text))), text(optionalText(row.sanitized)));
    }

    void loneSurrogate()
    {
        QCOMPARE(AgentVersion::sanitized(QStringLiteral("1.0.0-a") + QChar(0xd801)), std::nullopt);
    }
};

class AgentUpdateProbeTest : public QObject {
    Q_OBJECT

    struct AddressRow {
        const char *name;
        const char *variable; // npm_config_registry; nullptr: unset
        const char *runtime;  // the runtime's npmrc; nullptr: none
        const char *user;     // ~/.npmrc; nullptr: none
        const char *npm;      // what the runtime's npm reports; nullptr: no npm
        const char *endpoint; // nullptr: none
    };
    static constexpr AddressRow addressRows[] = {
        {"the variable comes first", "https://variable.example/", "registry=https://runtime.example/",
         "registry=https://user.example/", "https://npm.example/",
         "https://variable.example/tallowmere/beta"},
        {"then the runtime's npmrc", nullptr, "registry=https://runtime.example/",
         "registry=https://user.example/", "https://npm.example/", "https://runtime.example/tallowmere/beta"},
        {"then the user's npmrc", nullptr, "global-dir=/x\n", "registry=https://user.example/",
         "https://npm.example/", "https://user.example/tallowmere/beta"},
        {"then what the runtime's npm reports", nullptr, nullptr, nullptr, "https://npm.example/",
         "https://npm.example/tallowmere/beta"},
        {"nothing configured", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"an empty variable counts as unset", "", "registry=https://runtime.example/", nullptr, nullptr,
         "https://runtime.example/tallowmere/beta"},
        {"plain http elsewhere is refused, not passed over", "http://variable.example/",
         "registry=https://runtime.example/", nullptr, nullptr, nullptr},
        {"plain http on 127.0.0.1", nullptr, "registry=http://127.0.0.1:4873", nullptr, nullptr,
         "http://127.0.0.1:4873/tallowmere/beta"},
        {"plain http on localhost", "http://localhost:4873/", nullptr, nullptr, nullptr,
         "http://localhost:4873/tallowmere/beta"},
        {"plain http on ::1", nullptr, nullptr, nullptr, "http://[::1]:4873/",
         "http://[::1]:4873/tallowmere/beta"},
        {"a path is kept", nullptr, nullptr, "registry=https://mirror.example/npm/", nullptr,
         "https://mirror.example/npm/tallowmere/beta"},
        {"credentials in the address are refused", "https://user:secret@mirror.example/", nullptr, nullptr,
         nullptr, nullptr},
        {"not an address", nullptr, "registry=mirror.example", nullptr, nullptr, nullptr},
        {"another scheme", nullptr, "registry=ftp://mirror.example/", nullptr, nullptr, nullptr},
        {"a section's setting is not top level", nullptr, "[scope]\nregistry=https://runtime.example/\n",
         "registry=https://user.example/", nullptr, "https://user.example/tallowmere/beta"},
        {"comments, quotes, blanks; the last one wins", nullptr,
         "; registry=https://a.example/\n# registry=https://b.example/\n  registry = \"https://c.example/\"\n"
         "registry='https://d.example/'\r\n",
         nullptr, nullptr, "https://d.example/tallowmere/beta"},
        {"variables are expanded", nullptr, "registry=https://${TM_REGISTRY_HOST}/", nullptr, nullptr,
         "https://expanded.example/tallowmere/beta"},
    };

    struct FetchRow {
        const char *name;
        QList<testing::RawHttpServer::Answer> answers;
        const char *version;
    };
    static inline const QByteArray document = R"({"name":"tallowmere","version":"1.4.0-beta.3","dist":{}})";
    static inline const FetchRow fetchRows[] = {
        {"200 with a document", {testing::RawHttpServer::reply(200, document)}, "1.4.0-beta.3"},
        {"404", {testing::RawHttpServer::reply(404, document)}, nullptr},
        {"500", {testing::RawHttpServer::reply(500, document)}, nullptr},
        {"a redirect to the document",
         {testing::RawHttpServer::reply(302, {}, "Location: /tallowmere/beta-moved\r\n"),
          testing::RawHttpServer::reply(200, document)},
         nullptr},
        {"512 KiB", {testing::RawHttpServer::reply(200, documentOfSize(512 * 1024))}, "1.4.0"},
        {"512 KiB and 1 byte", {testing::RawHttpServer::reply(200, documentOfSize(512 * 1024 + 1))}, nullptr},
        {"a body without a length that does not end",
         {{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + document, 0ms, 64 * 1024 * 1024}},
         nullptr},
        {"not JSON", {testing::RawHttpServer::reply(200, "<html>maintenance</html>")}, nullptr},
        {"no version", {testing::RawHttpServer::reply(200, R"({"name":"tallowmere"})")}, nullptr},
        {"an unacceptable version", {testing::RawHttpServer::reply(200, R"({"version":"latest"})")}, nullptr},
    };

private slots:
    void version_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version");
        QTest::newRow("document") << document << "1.4.0-beta.3";
        QTest::newRow("blanks around the version") << QByteArray(R"({"version":" 1.4.0\n"})") << "1.4.0";
        QTest::newRow("a number") << QByteArray(R"({"version":140})") << "(none)";
        QTest::newRow("an array") << QByteArray(R"(["1.4.0"])") << "(none)";
        QTest::newRow("truncated") << document.chopped(1) << "(none)";
        QTest::newRow("512 KiB") << documentOfSize(512 * 1024) << "1.4.0";
        QTest::newRow("512 KiB and 1 byte") << documentOfSize(512 * 1024 + 1) << "(none)";
    }
    void version()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, version);
        QCOMPARE(text(AgentUpdateProbe::version(body)), version);
    }

    void address_data() { testing::addRows(addressRows); }
    void address()
    {
        const AddressRow &row = testing::currentRow(addressRows);
        testing::ScratchHome home;
        const ScopedVariable variable("npm_config_registry", row.variable);
        const ScopedVariable expanded("TM_REGISTRY_HOST", "expanded.example");
        if (row.runtime)
            testing::writeFile(runtimeNpmrc(home.path()), row.runtime);
        if (row.user)
            testing::writeFile(home.path() + QStringLiteral("/.npmrc"), row.user);
        if (row.npm)
            installRuntimeNpm(home.path(), row.npm);
        const std::optional<QUrl> endpoint = testing::await(AgentUpdateProbe::endpoint());
        QCOMPARE(endpoint ? endpoint->toString() : QStringLiteral("(none)"),
                 text(optionalText(row.endpoint)));
    }

    // The runtime's npm is asked once per process, with the runtime's own configuration.
    void npmAskedOnce()
    {
        testing::ScratchHome home;
        const ScopedVariable variable("npm_config_registry", nullptr);
        installRuntimeNpm(home.path(), "https://npm.example/");
        for (int i = 0; i < 2; ++i)
            QCOMPARE(testing::await(AgentUpdateProbe::endpoint()),
                     QUrl(QStringLiteral("https://npm.example/tallowmere/beta")));
        QCOMPARE(QString::fromUtf8(testing::readFile(home.path() + QStringLiteral("/npm-calls"))),
                 QStringLiteral("config get registry|") + runtimeNpmrc(home.path()) + u'\n');
    }

    void fetch_data() { testing::addRows(fetchRows); }
    void fetch()
    {
        const FetchRow &row = testing::currentRow(fetchRows);
        testing::ScratchHome home;
        testing::RawHttpServer registry;
        registry.answers = row.answers;
        const ScopedVariable variable("npm_config_registry",
                                      registry.url(QStringLiteral("/")).toEncoded().constData());
        QCOMPARE(text(testing::await(AgentUpdateProbe::fetchBetaVersion())), text(optionalText(row.version)));
        // One plain request: no redirect followed, nothing stored sent along.
        QCOMPARE(registry.requests.size(), 1);
        QVERIFY(registry.requests.first().startsWith("GET /tallowmere/beta HTTP/1.1\r\n"));
        QCOMPARE(registry.header(0, "Accept"), QByteArray("application/json"));
        QCOMPARE(registry.header(0, "Authorization"), QByteArray());
        QCOMPARE(registry.header(0, "Cookie"), QByteArray());
    }

    // A registry that sends a byte now and then (over 10 s for the whole reply) is cut at the five-second
    // limit, which a coarse timer may reach a little early.
    void drip()
    {
        testing::ScratchHome home;
        testing::RawHttpServer registry;
        registry.answers = {{testing::RawHttpServer::reply(200, document).bytes, 100ms}};
        const ScopedVariable variable("npm_config_registry",
                                      registry.url(QStringLiteral("/")).toEncoded().constData());
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(testing::await(AgentUpdateProbe::fetchBetaVersion()), std::nullopt);
        QVERIFY2(elapsed.elapsed() >= 4500 && elapsed.elapsed() < 7000,
                 qPrintable(QString::number(elapsed.elapsed())));
    }
};

namespace {

class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

QCoro::Task<std::optional<QString>> published(std::optional<QString> version, Gate *gate)
{
    if (gate)
        co_await qCoro(gate, &Gate::opened);
    co_return version;
}

QCoro::Task<bool> granted()
{
    co_return true;
}

enum class DaemonEnd { exits0, exits1, throwsOwn, throwsOther };

// A model whose agent answers from a fake endpoint, whose registry is a fake that notes each call as
// "registry", and whose daemon installation notes "daemon". The update script runs through the real
// runner, with a shell that notes the script and then runs `shell`.
struct UpdateWorld {
    testing::ModelFixture fixture;
    testing::FakeAgent agent;
    QStringList calls;
    std::optional<QString> registryVersion = QStringLiteral("1.3.0");
    Gate *registryGate = nullptr;
    DaemonEnd daemonEnd = DaemonEnd::exits0;
    bool updatingDuringDaemon = false;
    std::unique_ptr<AppModel> model;

    explicit UpdateWorld(const QByteArray &shell = "exit 0", bool configured = true)
    {
        if (configured)
            fixture.configure();
        agent.publish(fixture.profile);
        agent.answerWith(testing::FakeAgent::sample({{QStringLiteral("version"), QStringLiteral("1.2.3")}}));
        const QString shellPath = fixture.home.path() + QStringLiteral("/shell");
        makeExecutable(shellPath, "#!/bin/bash\nprintf '%s\\n' \"$2\" >>\"$HOME/scripts\"\n" + shell + '\n');
        auto configuration = CLIService::Configuration::forHome(fixture.home.path());
        configuration.shell = shellPath;

        AppModel::Operations operations;
        operations.agentUpdateVersion = [this] {
            calls << QStringLiteral("registry");
            return published(registryVersion, registryGate);
        };
        operations.daemonInstall = [this](OutputHandler) {
            calls << QStringLiteral("daemon");
            return daemon(this);
        };
        operations.permissionCheck = [](PermissionKind) { return granted(); };
        model = fixture.build(operations, std::make_shared<CLIService>(configuration));
    }

    // The restarted agent reports the new version.
    static QCoro::Task<CLIResult> daemon(UpdateWorld *world)
    {
        world->updatingDuringDaemon = world->model->isUpdatingAgent();
        world->model->updateAgent(); // a second update while one runs does nothing
        switch (world->daemonEnd) {
        case DaemonEnd::exits0:
            world->agent.answerWith(
                testing::FakeAgent::sample({{QStringLiteral("version"), QStringLiteral("1.3.0")}}));
            co_return CLIResult{0, std::nullopt};
        case DaemonEnd::exits1:
            co_return CLIResult{1, QStringLiteral("Error: pm2 could not start the agent")};
        case DaemonEnd::throwsOwn:
            throw TallowmereNativeError(QStringLiteral("DAEMON_INSTALL_FAILED"),
                                        QStringLiteral("守护进程未能安装。"));
        case DaemonEnd::throwsOther:
            throw std::runtime_error("disk full");
        }
        co_return CLIResult{};
    }

    void refresh() { testing::await(model->refreshAgentStatus()); }
    QString scripts() const
    {
        return QString::fromUtf8(testing::readFile(fixture.home.path() + QStringLiteral("/scripts")));
    }
    QString error() const
    {
        return model->lastError() ? model->lastError()->code + u' ' + model->lastError()->message
                                  : QStringLiteral("-");
    }
};

} // namespace

class AgentUpdateModelTest : public QObject {
    Q_OBJECT

    struct CheckRow {
        const char *name;
        bool configured;
        const char *running;
        const char *published;
        int asked;
        const char *offered;
    };
    static constexpr CheckRow checkRows[] = {
        {"newer offered", true, "1.2.3", "1.3.0", 1, "1.3.0"},
        {"the same version", true, "1.3.0", "1.3.0", 1, nullptr},
        {"an older version", true, "1.3.0", "1.2.0", 1, nullptr},
        {"the registry found nothing", true, "1.2.3", nullptr, 1, nullptr},
        {"the registry's version does not parse", true, "1.2.3", "latest", 1, nullptr},
        {"a running version that is no version", true, "v1.2.3", "1.3.0", 0, "0.0.1-earlier"},
        {"a running version with a blank: asked, nothing offered", true, " 1.2.3", "1.3.0", 1, nullptr},
        {"not configured", false, "1.2.3", "1.3.0", 0, "0.0.1-earlier"},
    };

    struct BannerRow {
        const char *name;
        const char *available;
        const char *dismissed;
        bool shows;
        const char *text;
    };
    static constexpr BannerRow bannerRows[] = {
        {"no offer", nullptr, nullptr, false, ""},
        {"an offer", "1.4.0-beta.3", nullptr, true, "Agent 1.4.0-beta.3 可更新"},
        {"the offer dismissed", "1.4.0", "1.4.0", false, "Agent 1.4.0 可更新"},
        {"a later offer after a dismissal", "1.5.0", "1.4.0", true, "Agent 1.5.0 可更新"},
        {"a dismissal without an offer", nullptr, "1.4.0", false, ""},
    };

    struct UpdateRow {
        const char *name;
        const char *shell;
        DaemonEnd daemonEnd;
        const char *error;
        const char *calls; // after the first check
        const char *offered;
        const char *dismissed;
        const char *reported;
    };
    static constexpr UpdateRow updateRows[] = {
        {"the script fails", "echo 'Error: No matching version found for tallowmere@beta' >&2; exit 1",
         DaemonEnd::exits0, "AGENT_UPDATE_FAILED Error: No matching version found for tallowmere@beta",
         "registry", "1.3.0", nullptr, "1.2.3"},
        {"the script fails silently", "exit 3", DaemonEnd::exits0,
         "AGENT_UPDATE_FAILED 操作失败：AGENT_UPDATE_FAILED", "registry", "1.3.0", nullptr, "1.2.3"},
        {"the daemon installation exits 1", "exit 0", DaemonEnd::exits1,
         "AGENT_UPDATE_FAILED Error: pm2 could not start the agent", "registry daemon", "1.3.0", nullptr,
         "1.2.3"},
        {"the daemon installation fails with its own error", "exit 0", DaemonEnd::throwsOwn,
         "DAEMON_INSTALL_FAILED 守护进程未能安装。", "registry daemon", "1.3.0", nullptr, "1.2.3"},
        {"the daemon installation fails otherwise", "exit 0", DaemonEnd::throwsOther,
         "AGENT_UPDATE_FAILED 操作失败：AGENT_UPDATE_FAILED", "registry daemon", "1.3.0", nullptr, "1.2.3"},
        {"success", "echo 'Agent version checked: 1.2.3 -> 1.3.0'", DaemonEnd::exits0, "-",
         "registry daemon registry", nullptr, "1.3.0", "1.3.0"},
    };

private slots:
    void check_data() { testing::addRows(checkRows); }
    void check()
    {
        const CheckRow &row = testing::currentRow(checkRows);
        UpdateWorld world("exit 0", row.configured);
        world.registryVersion = optionalText(row.published);
        world.model->setAvailableAgentVersion(QStringLiteral("0.0.1-earlier"));
        testing::await(world.model->checkAgentUpdate(QString::fromUtf8(row.running)));
        QCOMPARE(world.calls.size(), row.asked);
        QCOMPARE(text(world.model->availableAgentVersion()), text(optionalText(row.offered)));
    }

    // The registry is asked after a good sample, once per running version, and again after activation.
    void oncePerRunningVersion()
    {
        UpdateWorld world;
        world.refresh();
        world.refresh();
        QCOMPARE(world.calls, QStringList{QStringLiteral("registry")});
        QCOMPARE(text(world.model->availableAgentVersion()), QStringLiteral("1.3.0"));

        world.agent.answerWith(
            testing::FakeAgent::sample({{QStringLiteral("version"), QStringLiteral("1.2.4")}}));
        world.refresh();
        QCOMPARE(world.calls.size(), 2);

        world.registryVersion.reset();
        testing::await(world.model->sceneDidBecomeActive());
        QCOMPARE(world.calls.size(), 3);
        QCOMPARE(text(world.model->agentVersionChecked()), QStringLiteral("1.2.4"));
        QCOMPARE(world.model->availableAgentVersion(), std::nullopt); // nothing found clears the offer

        // A failed sample asks nothing.
        world.agent.answerWith("{}", 500);
        testing::await(world.model->sceneDidBecomeActive());
        QCOMPARE(world.calls.size(), 3);
        QCOMPARE(world.model->agentVersionChecked(), std::nullopt);
    }

    void oneRequestAtATime()
    {
        UpdateWorld world;
        Gate gate;
        world.registryGate = &gate;
        testing::Running first(world.model->checkAgentUpdate(QStringLiteral("1.2.3")));
        testing::await(world.model->checkAgentUpdate(QStringLiteral("1.2.4")));
        QCOMPARE(world.calls.size(), 1);
        QVERIFY(!first.done());
        Q_EMIT gate.opened();
        QVERIFY(testing::spinUntil([&] { return first.done(); }));
        QCOMPARE(text(world.model->availableAgentVersion()), QStringLiteral("1.3.0"));
        QCOMPARE(text(world.model->agentVersionChecked()), QStringLiteral("1.2.3"));
    }

    void banner_data() { testing::addRows(bannerRows); }
    void banner()
    {
        const BannerRow &row = testing::currentRow(bannerRows);
        UpdateWorld world;
        world.model->setAvailableAgentVersion(optionalText(row.available));
        world.model->setDismissedAgentVersion(optionalText(row.dismissed));
        QCOMPARE(world.model->showsAgentUpdateBanner(), row.shows);
        QCOMPARE(world.model->agentUpdateBannerText(), QString::fromUtf8(row.text));
    }

    // The banner's dismiss button writes the offered version through the property, as a view does.
    void dismissFromTheView()
    {
        UpdateWorld world;
        AppModel &model = *world.model;
        QSignalSpy offerChanged(&model, &AppModel::agentUpdateOfferChanged);
        model.setAvailableAgentVersion(QStringLiteral("1.4.0"));
        QVERIFY(model.property("showsAgentUpdateBanner").toBool());
        QVERIFY(model.setProperty("dismissedAgentVersion", model.property("availableAgentVersion")));
        QCOMPARE(text(model.dismissedAgentVersion()), QStringLiteral("1.4.0"));
        QVERIFY(!model.property("showsAgentUpdateBanner").toBool());
        model.setAvailableAgentVersion(QStringLiteral("1.5.0"));
        QVERIFY(model.property("showsAgentUpdateBanner").toBool());
        QVERIFY(model.setProperty("dismissedAgentVersion", QVariant()));
        QCOMPARE(model.dismissedAgentVersion(), std::nullopt);
        QCOMPARE(offerChanged.size(), 4);
    }

    void update_data() { testing::addRows(updateRows); }
    void update()
    {
        const UpdateRow &row = testing::currentRow(updateRows);
        UpdateWorld world(row.shell);
        world.daemonEnd = row.daemonEnd;
        world.refresh();
        QVERIFY(world.model->showsAgentUpdateBanner());

        testing::await(world.model->updateAgent());
        QCOMPARE(world.error(), QString::fromUtf8(row.error));
        QCOMPARE(world.calls.join(u' '), QString::fromUtf8(row.calls));
        QCOMPARE(text(world.model->availableAgentVersion()), text(optionalText(row.offered)));
        QCOMPARE(text(world.model->dismissedAgentVersion()), text(optionalText(row.dismissed)));
        QCOMPARE(text(world.model->statusSnapshot().agentVersion), QString::fromUtf8(row.reported));
        QVERIFY(!world.model->isUpdatingAgent());
        QCOMPARE(world.model->showsAgentUpdateBanner(), row.offered != nullptr);
        // One run of the update script, whatever the outcome; the daemon step saw the update running.
        QCOMPARE(world.scripts().count(QStringLiteral("install -g tallowmere@beta")), 1);
        QCOMPARE(world.updatingDuringDaemon, world.calls.contains(QStringLiteral("daemon")));
    }
};

// The real thing in the simulated Mac: its package registry, the runtime's npm configuration, pnpm
// and the agent.
class AgentUpdateWalkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::SimulatedMac> mac;
    std::unique_ptr<AppModel> model;

    // simctl as the world's own user: its home is the world's.
    void simctl(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), mac->home.path());
        process.setProcessEnvironment(environment);
        process.start(testing::sourcePath(QStringLiteral("sim/simctl")), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
    }

    // Samples the agent until it reports `version` (it may be restarting), for up to 20 seconds.
    bool reports(const QString &version)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            testing::await(model->refreshAgentStatus());
            if (model->statusSnapshot().agentVersion == version)
                return true;
            QTest::qWait(200);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        mac = std::make_unique<testing::SimulatedMac>();
        mac->prepareRuntime();
        QCOMPARE(testing::await(mac->cli->installDaemon({})).status, 0);
        testing::writeFile(mac->profileFile(QStringLiteral("config.json")), "{}");
        AppModel::Operations operations;
        operations.permissionCheck = [](PermissionKind) { return granted(); };
        model = std::make_unique<AppModel>(
            AppModel::Dependencies{.profileDirectory = mac->home.profileDirectory(),
                                   .cli = std::shared_ptr<CLIService>(std::move(mac->cli)),
                                   .operations = operations},
            false);
        QVERIFY(reports(QStringLiteral("1.0.0")));
    }

    void cleanupTestCase()
    {
        model.reset();
        simctl({QStringLiteral("shutdown")}); // pm2 finds the agent it started under the world's home
        mac.reset();
    }

    void cleanup() { mac->set(QStringLiteral("registryReply"), QStringLiteral("ok")); }

    void registryAnswers_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("version");
        for (const char *reply : {"notfound", "error", "garbage", "oversized", "redirect", "drip"})
            QTest::newRow(reply) << reply << "(none)";
        QTest::newRow("ok") << "ok"
                            << "1.0.0";
    }
    void registryAnswers()
    {
        QFETCH(QString, reply);
        QFETCH(QString, version);
        mac->set(QStringLiteral("registryReply"), reply);
        QCOMPARE(text(testing::await(AgentUpdateProbe::fetchBetaVersion())), version);
    }

    void publishOfferAndUpdate()
    {
        simctl({QStringLiteral("publish"), QStringLiteral("1.1.0-beta.1")});
        QVERIFY(reports(QStringLiteral("1.0.0")));
        QCOMPARE(model->availableAgentVersion(), std::nullopt); // 1.0.0 was checked already
        // The window's activation asks again.
        testing::await(model->sceneDidBecomeActive());
        QCOMPARE(model->agentUpdateBannerText(), QStringLiteral("Agent 1.1.0-beta.1 可更新"));
        QVERIFY(model->showsAgentUpdateBanner());

        testing::await(model->updateAgent());
        QCOMPARE(model->lastError(), std::nullopt);
        QCOMPARE(model->availableAgentVersion(), std::nullopt);
        QVERIFY(!model->isUpdatingAgent());
        QVERIFY(reports(QStringLiteral("1.1.0-beta.1")));
        QCOMPARE(text(model->agentVersionChecked()), QStringLiteral("1.1.0-beta.1"));
        QCOMPARE(model->availableAgentVersion(), std::nullopt);
        QVERIFY(!model->showsAgentUpdateBanner());
    }
};

TALLOWMERE_TEST(AgentVersionTest)
TALLOWMERE_TEST(AgentUpdateProbeTest)
TALLOWMERE_TEST(AgentUpdateModelTest)
TALLOWMERE_TEST(AgentUpdateWalkTest)
#include "tst_AgentUpdates.moc"
