#include "app/ModelFixture.h"
#include "cli/CLIService.h"
#include "cli/Errors.h"
#include "status/AgentUpdateProbe.h"
#include "status/AgentVersion.h"
#include "support/FakeAgent.h"

#include <QCoro/QCoroTimer>
#include <QFile>

using namespace tallowmere;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testing::optionalText;
using testing::RawHttpServer;

namespace {

// Sets (or, with nullptr, removes) one variable for the lifetime of the object.
struct ScopedVariable {
    const char *name;
    ScopedVariable(const char *n, const char *value) : name(n) { value ? qputenv(n, value) : qunsetenv(n); }
    ~ScopedVariable() { qunsetenv(name); }
};

QString text(const std::optional<QString> &value) { return value.value_or(u"(none)"_s); }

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

QString runtimeNpmrc(const QString &home) { return home + u"/.tallowmere/mac-app-runtime/pnpm-config/npmrc"_s; }

// A runtime's node beside an npm that prints `registry` and notes each call in $HOME/npm-calls.
void installRuntimeNpm(const QString &home, const QByteArray &registry)
{
    const QString bin = home + u"/node-dist/bin"_s, runtime = home + u"/.tallowmere/mac-app-runtime"_s;
    makeExecutable(bin + u"/node"_s, "#!/bin/sh\nexit 0\n");
    makeExecutable(bin + u"/npm"_s, "#!/bin/sh\nprintf '%s|%s\\n' \"$*\" \"$NPM_CONFIG_USERCONFIG\" >>\"$HOME/npm-calls\"\n"
                                    "printf '%s\\n' '" + registry + "'\n");
    QDir().mkpath(runtime);
    QFile::link(bin + u"/node"_s, runtime + u"/node"_s);
}

struct NewerRow { const char *name, *candidate, *current; bool newer; };
constexpr NewerRow newerRows[] = {
    {"patch above", "1.2.4", "1.2.3", true}, {"missing pieces are zero", "1.3", "1.2.9", true},
    {"equal", "1.2.3", "1.2.3", false}, {"equal prereleases", "1.0.0-beta.2", "1.0.0-beta.2", false},
    {"a release outranks its prerelease", "1.0.0", "1.0.0-beta.9", true},
    {"numeric identifiers compare as numbers", "1.0.0-beta.10", "1.0.0-beta.9", true},
    {"equal numbers spelt apart: the next identifier decides", "1.0.0-01.b", "1.0.0-1.a", true},
    {"more identifiers rank above", "1.0.0-beta.1.1", "1.0.0-beta.1", true},
    {"text outranks a number", "1.0.0-rc", "1.0.0-1", true},
    {"literal order puts upper case first", "1.0.0-Beta", "1.0.0-alpha", false},
    {"build metadata is ignored", "1.0.0+build.7", "1.0.0", false},
    {"anything goes after the first plus", "1.0.1+build-7.x..y", "1.0.0", true},
    {"four numbers do not parse", "1.2.3.4", "1.0.0", false}, {"a leading v does not parse", "v2.0.0", "1.0.0", false},
    {"one number", "2", "1.9.9", true}, {"leading zeros", "1.0.010", "1.0.9", true},
    {"the largest 64-bit number", "9223372036854775807", "9223372036854775806", true},
    {"beyond 64 bits does not parse", "9223372036854775808", "1.0.0", false},
    {"beyond 64 bits does not wrap", "1.0.0", "18446744073709551617", false},
    {"an identifier beyond 64 bits is text", "1.0.0-99999999999999999999", "1.0.0-1", true},
    {"a negative identifier is a number", "1.0.0-1", "1.0.0--1", true},
    {"a dash inside an identifier", "1.0.0-rc-2", "1.0.0-rc-10", true},
    {"an empty identifier does not parse", "1.0.0-rc..1", "1.0.0-rc", false},
    {"an empty prerelease does not parse", "1.0.0-", "0.9.0", false}, {"an empty number", "1..2", "1.0.0", false},
    // U+10400 is stored as the surrogates D801 DC00, which order below U+FF21.
    {"code units, not code points", "1.0.0-Ａ", "1.0.0-𐐀", true},
};

struct SanitizedRow { const char *name, *text, *sanitized; }; // sanitized nullptr: refused
constexpr const char *kept[] = {"1.0.0-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                "1.0.0-測測測測測測測測測測測測測測測測測測測a"};
constexpr SanitizedRow sanitizedRows[] = {
    {"absent", nullptr, nullptr}, {"empty", "", nullptr}, {"blanks only", " \t\r\n", nullptr},
    {"leading blank, trailing line break", " 1.4.0-beta.3\n", "1.4.0-beta.3"},
    {"no-break spaces", "\u00a01.4.0\u00a0", "1.4.0"}, {"inner blank", "1.4.0 beta", nullptr},
    {"64 bytes", kept[0], kept[0]}, {"64 bytes in 46 characters", kept[1], kept[1]},
    {"65 bytes", "1.0.0-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", nullptr},
    {"65 bytes in 47 characters", "1.0.0-測測測測測測測測測測測測測測測測測測測ab", nullptr},
    {"letters of another script", "1.0.0-測試", "1.0.0-測試"}, {"a combining mark", "1.0.0-e\u0301", "1.0.0-e\u0301"},
    {"a non-Latin digit", "1.\u0662.3", nullptr}, {"an underscore", "1.0.0-beta_1", nullptr},
    {"build metadata", "1.0.0+exp.sha.5114f85", "1.0.0+exp.sha.5114f85"}, {"a leading v", "v1.0.0", nullptr},
    {"an empty identifier", "1.0.0-rc..1", nullptr},
};

// npm_config_registry, the runtime's npmrc, ~/.npmrc and what the runtime's npm reports (nullptr: unset or none),
// and the endpoint without "tallowmere/beta" (nullptr: none).
struct AddressRow { const char *name, *variable, *runtime, *user, *npm, *endpoint; };
constexpr const char *v = "https://v.example/", *r = "registry=https://r.example/", *u = "registry=https://u.example/",
                     *n = "https://n.example/";
constexpr AddressRow addressRows[] = {
    {"the variable comes first", v, r, u, n, v},
    {"then the runtime's npmrc", nullptr, r, u, n, "https://r.example/"},
    {"then the user's npmrc", nullptr, "global-dir=/x\n", u, n, "https://u.example/"},
    {"then what the runtime's npm reports", nullptr, nullptr, nullptr, n, n},
    {"nothing configured", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"an empty variable counts as unset", "", r, nullptr, nullptr, "https://r.example/"},
    {"plain http elsewhere is refused, not passed over", "http://v.example/", r, nullptr, nullptr, nullptr},
    {"plain http on 127.0.0.1", nullptr, "registry=http://127.0.0.1:4873", nullptr, nullptr, "http://127.0.0.1:4873/"},
    {"plain http on localhost", "http://localhost:4873/", nullptr, nullptr, nullptr, "http://localhost:4873/"},
    {"plain http on ::1", nullptr, nullptr, nullptr, "http://[::1]:4873/", "http://[::1]:4873/"},
    {"a path is kept", nullptr, nullptr, "registry=https://m.example/npm/", nullptr, "https://m.example/npm/"},
    {"credentials in the address are refused", "https://user:secret@m.example/", nullptr, nullptr, nullptr, nullptr},
    {"not an address", nullptr, "registry=m.example", nullptr, nullptr, nullptr},
    {"another scheme", nullptr, "registry=ftp://m.example/", nullptr, nullptr, nullptr},
    {"a section's setting is not top level", nullptr, "[scope]\nregistry=https://r.example/\n", u, nullptr, "https://u.example/"},
    {"comments, quotes, blanks; the last one wins", nullptr, "; registry=https://a.example/\n# registry=https://b.example/\n"
     "  registry = \"https://c.example/\"\nregistry='https://d.example/'\r\n", nullptr, nullptr, "https://d.example/"},
    {"variables are expanded", nullptr, "registry=https://${TM_REGISTRY_HOST}/", nullptr, nullptr, "https://e.example/"},
};

// cutShort: the fetch gives up before the registry has sent it all.
struct FetchRow { const char *name; QList<RawHttpServer::Answer> answers; const char *version; bool cutShort = false; };
const QByteArray document = R"({"name":"tallowmere","version":"1.4.0-beta.3","dist":{}})";
const FetchRow fetchRows[] = {
    {"200 with a document", {RawHttpServer::reply(200, document)}, "1.4.0-beta.3"},
    {"404", {RawHttpServer::reply(404, document)}, nullptr},
    {"a redirect to the document",
     {RawHttpServer::redirect("/tallowmere/beta-moved"), RawHttpServer::reply(200, document)}, nullptr},
    {"512 KiB", {RawHttpServer::reply(200, documentOfSize(512 * 1024))}, "1.4.0"},
    {"512 KiB and 1 byte", {RawHttpServer::reply(200, documentOfSize(512 * 1024 + 1))}, nullptr},
    // A byte every 100 ms (12 s for all) is cut at the 5-second limit of the whole exchange.
    {"dripping", {{RawHttpServer::reply(200, document).bytes, 100ms}}, nullptr, true},
    {"no version", {RawHttpServer::reply(200, R"({"name":"tallowmere"})")}, nullptr},
    {"an unacceptable version", {RawHttpServer::reply(200, R"({"version":"latest"})")}, nullptr},
};

} // namespace

class AgentUpdateProbeTest : public QObject {
    Q_OBJECT

private slots:
    void isNewer_data() { testing::addRows(newerRows); }
    void isNewer()
    {
        const NewerRow &row = testing::currentRow(newerRows);
        const QString candidate = QString::fromUtf8(row.candidate), current = QString::fromUtf8(row.current);
        QCOMPARE(AgentVersion::isNewer(candidate, current), row.newer);
        QVERIFY(!row.newer || !AgentVersion::isNewer(current, candidate)); // the order is strict
    }

    void sanitized_data() { testing::addRows(sanitizedRows); }
    void sanitized()
    {
        const SanitizedRow &row = testing::currentRow(sanitizedRows);
        QCOMPARE(text(AgentVersion::sanitized(optionalText(row.text))), text(optionalText(row.sanitized)));
        QCOMPARE(AgentVersion::sanitized(u"1.0.0-a"_s + QChar(0xd801)), std::nullopt); // a lone surrogate
    }

    void address_data() { testing::addRows(addressRows); }
    void address()
    {
        const AddressRow &row = testing::currentRow(addressRows);
        testing::ScratchHome home;
        const ScopedVariable variable("npm_config_registry", row.variable), expanded("TM_REGISTRY_HOST", "e.example");
        if (row.runtime)
            testing::writeFile(runtimeNpmrc(home.path()), row.runtime);
        if (row.user)
            testing::writeFile(home.path() + u"/.npmrc"_s, row.user);
        if (row.npm)
            installRuntimeNpm(home.path(), row.npm);
        const std::optional<QUrl> endpoint = testing::await(AgentUpdateProbe::endpoint());
        QCOMPARE(endpoint ? endpoint->toString() : u"(none)"_s,
                 row.endpoint ? QLatin1String(row.endpoint) + u"tallowmere/beta"_s : u"(none)"_s);
        // The runtime's npm, when asked, is asked once per process, with the runtime's own configuration.
        QCOMPARE(testing::await(AgentUpdateProbe::endpoint()), endpoint);
        const QString calls = QString::fromUtf8(testing::readFile(home.path() + u"/npm-calls"_s));
        QVERIFY2(calls.isEmpty() || calls == u"config get registry|"_s + runtimeNpmrc(home.path()) + u'\n', qPrintable(calls));
    }

    void fetch_data() { testing::addRows(fetchRows); }
    void fetch()
    {
        const FetchRow &row = testing::currentRow(fetchRows);
        testing::ScratchHome home;
        RawHttpServer registry;
        registry.answers = row.answers;
        const ScopedVariable variable("npm_config_registry", registry.url(u"/"_s).toEncoded().constData());
        QCOMPARE(text(testing::await(AgentUpdateProbe::fetchBetaVersion())), text(optionalText(row.version)));
        QVERIFY(!row.cutShort || registry.sent < row.answers.first().bytes.size());
        // One plain request: no redirect followed, nothing stored sent along.
        QCOMPARE(registry.requests.size(), 1);
        QVERIFY(registry.requests.first().startsWith("GET /tallowmere/beta HTTP/1.1\r\n"));
        QCOMPARE(registry.header(0, "Accept"), QByteArray("application/json"));
        QCOMPARE(registry.header(0, "Authorization") + registry.header(0, "Cookie"), QByteArray());
    }
};

namespace {

QCoro::Task<std::optional<QString>> published(std::optional<QString> version, std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
    co_return version;
}

QByteArray sampleOf(const char *version) { return testing::FakeAgent::sample({{u"version"_s, QLatin1String(version)}}); }

enum class DaemonEnd { exits0, exits1, throwsOwn, throwsOther };

// A model with a fake agent, registry (noted as "registry") and daemon installation ("daemon"); the update
// script runs through the real runner, with a shell that notes the script and then runs `shell`.
struct UpdateWorld {
    testing::ModelFixture fixture;
    testing::FakeAgent agent;
    QStringList calls;
    std::optional<QString> registryVersion = u"1.3.0"_s;
    std::chrono::milliseconds registryDelay{0};
    DaemonEnd daemonEnd = DaemonEnd::exits0;
    bool updatingDuringDaemon = false;
    std::unique_ptr<AppModel> model;

    explicit UpdateWorld(const QByteArray &shell = "exit 0", bool configured = true)
    {
        if (configured)
            fixture.configure();
        agent.publish(fixture.profile);
        agent.answerWith(sampleOf("1.2.3"));
        const QString shellPath = fixture.home.path() + u"/shell"_s;
        makeExecutable(shellPath, "#!/bin/bash\nprintf '%s\\n' \"$2\" >>\"$HOME/scripts\"\n" + shell + '\n');
        auto configuration = CLIService::Configuration::forHome(fixture.home.path());
        configuration.shell = shellPath;
        AppModel::Operations operations;
        operations.agentUpdateVersion = [this] { return calls << u"registry"_s, published(registryVersion, registryDelay); };
        operations.daemonInstall = [this](OutputHandler) { return calls << u"daemon"_s, daemon(this); };
        operations.permissionCheck = [](PermissionKind) -> QCoro::Task<bool> { co_return true; };
        model = fixture.build(operations, std::make_shared<CLIService>(configuration));
    }

    // The restarted agent reports the new version.
    static QCoro::Task<CLIResult> daemon(UpdateWorld *world)
    {
        world->updatingDuringDaemon = world->model->isUpdatingAgent();
        world->model->updateAgent(); // a second update while one runs does nothing
        if (world->daemonEnd == DaemonEnd::throwsOwn)
            throw TallowmereNativeError(u"DAEMON_INSTALL_FAILED"_s, u"守护进程未能安装。"_s);
        if (world->daemonEnd == DaemonEnd::throwsOther)
            throw std::runtime_error("disk full");
        if (world->daemonEnd == DaemonEnd::exits1)
            co_return CLIResult{1, u"Error: pm2 could not start the agent"_s};
        world->agent.answerWith(sampleOf("1.3.0"));
        co_return CLIResult{0, std::nullopt};
    }

    void refresh() { testing::await(model->refreshAgentStatus()); }
    QString error() const { return model->lastError() ? model->lastError()->code + u' ' + model->lastError()->message : u"-"_s; }
};

// After an offer of "0.0.1-earlier": the running and the published version, the dismissed one, how often the
// registry was asked, what is offered then and the banner shown.
constexpr struct CheckRow {
    const char *name; bool configured; const char *running, *published, *dismissed; int asked;
    const char *offered, *banner;
} checkRows[] = {
    {"newer offered", true, "1.2.3", "1.4.0-beta.3", nullptr, 1, "1.4.0-beta.3", "Agent 1.4.0-beta.3 可更新"},
    {"newer offered, and dismissed", true, "1.2.3", "1.3.0", "1.3.0", 1, "1.3.0", ""},
    {"newer offered after an older dismissal", true, "1.2.3", "1.3.0", "1.2.9", 1, "1.3.0", "Agent 1.3.0 可更新"},
    {"an older version", true, "1.3.0", "1.2.0", nullptr, 1, nullptr, ""},
    {"the registry found nothing", true, "1.2.3", nullptr, nullptr, 1, nullptr, ""},
    {"a running version that is no version", true, "v1.2.3", "1.3.0", nullptr, 0, "0.0.1-earlier",
     "Agent 0.0.1-earlier 可更新"},
    {"a running version with a blank: asked, nothing offered", true, " 1.2.3", "1.3.0", nullptr, 1, nullptr, ""},
    {"not configured", false, "1.2.3", "1.3.0", nullptr, 0, "0.0.1-earlier", "Agent 0.0.1-earlier 可更新"},
};

// calls: after the first check.
constexpr struct UpdateRow {
    const char *name, *shell; DaemonEnd daemonEnd; const char *error, *calls; bool succeeds;
} updateRows[] = {
    {"the script fails", "echo 'Error: No matching version found for tallowmere@beta' >&2; exit 1", DaemonEnd::exits0,
     "AGENT_UPDATE_FAILED Error: No matching version found for tallowmere@beta", "registry", false},
    {"the script fails silently", "exit 3", DaemonEnd::exits0, "AGENT_UPDATE_FAILED 操作失败：AGENT_UPDATE_FAILED",
     "registry", false},
    {"the daemon installation exits 1", "exit 0", DaemonEnd::exits1,
     "AGENT_UPDATE_FAILED Error: pm2 could not start the agent", "registry daemon", false},
    {"the daemon installation fails with its own error", "exit 0", DaemonEnd::throwsOwn,
     "DAEMON_INSTALL_FAILED 守护进程未能安装。", "registry daemon", false},
    {"the daemon installation fails otherwise", "exit 0", DaemonEnd::throwsOther,
     "AGENT_UPDATE_FAILED 操作失败：AGENT_UPDATE_FAILED", "registry daemon", false},
    {"success", "echo 'Agent version checked: 1.2.3 -> 1.3.0'", DaemonEnd::exits0, "-", "registry daemon registry", true},
};

} // namespace

class AgentUpdateModelTest : public QObject {
    Q_OBJECT

private slots:
    void check_data() { testing::addRows(checkRows); }
    void check()
    {
        const CheckRow &row = testing::currentRow(checkRows);
        UpdateWorld world("exit 0", row.configured);
        world.registryVersion = optionalText(row.published);
        world.model->setAvailableAgentVersion(u"0.0.1-earlier"_s);
        world.model->setDismissedAgentVersion(optionalText(row.dismissed));
        testing::await(world.model->checkAgentUpdate(QString::fromUtf8(row.running)));
        QCOMPARE(world.calls.size(), row.asked);
        QCOMPARE(text(world.model->availableAgentVersion()), text(optionalText(row.offered)));
        const bool shows = world.model->showsAgentUpdateBanner();
        QCOMPARE(shows ? world.model->agentUpdateBannerText() : QString(), QString::fromUtf8(row.banner));
        QCOMPARE(world.model->agentUpdateBannerText().isEmpty(), !row.offered);
    }

    // The registry is asked after a good sample, once per running version and at a time, and after activation.
    void oncePerRunningVersion()
    {
        UpdateWorld world;
        world.refresh();
        world.refresh();
        QCOMPARE(world.calls, QStringList{u"registry"_s});
        QCOMPARE(text(world.model->availableAgentVersion()), u"1.3.0"_s);
        world.registryDelay = 300ms;
        world.registryVersion = u"1.3.1"_s;
        testing::Running first(world.model->checkAgentUpdate(u"1.2.4"_s));
        testing::await(world.model->checkAgentUpdate(u"1.2.5"_s)); // while the first check waits
        QCOMPARE(world.calls.size(), 2);
        QVERIFY(!first.done());
        QVERIFY(testing::spinUntil([&] { return first.done(); }));
        QCOMPARE(text(world.model->availableAgentVersion()), u"1.3.1"_s);
        QCOMPARE(text(world.model->agentVersionChecked()), u"1.2.4"_s);
        world.agent.answerWith(sampleOf("1.2.4"));
        testing::await(world.model->sceneDidBecomeActive());
        QCOMPARE(world.calls.size(), 3);
        // A failed sample asks nothing.
        world.agent.answerWith("{}", 500);
        testing::await(world.model->sceneDidBecomeActive());
        QCOMPARE(world.calls.size(), 3);
        QCOMPARE(world.model->agentVersionChecked(), std::nullopt);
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
        // A failure keeps the offer; success clears it and dismisses the installed version.
        QCOMPARE(text(world.model->availableAgentVersion()), row.succeeds ? u"(none)"_s : u"1.3.0"_s);
        QCOMPARE(text(world.model->dismissedAgentVersion()), row.succeeds ? u"1.3.0"_s : u"(none)"_s);
        QCOMPARE(text(world.model->statusSnapshot().agentVersion), row.succeeds ? u"1.3.0"_s : u"1.2.3"_s);
        QVERIFY(!world.model->isUpdatingAgent());
        // One run of the update script, whatever the outcome; the daemon step saw the update running.
        QCOMPARE(QString::fromUtf8(testing::readFile(world.fixture.home.path() + u"/scripts"_s)).count(u"install -g tallowmere@beta"_s), 1);
        QCOMPARE(world.updatingDuringDaemon, world.calls.contains(u"daemon"_s));
    }
};

TALLOWMERE_TEST(AgentUpdateProbeTest)
TALLOWMERE_TEST(AgentUpdateModelTest)
#include "tst_AgentUpdates.moc"
