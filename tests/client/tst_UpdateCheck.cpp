#include "ClientFixture.h"
#include "EndlessServer.h"
#include "Environment.h"
#include "LogCapture.h"
#include "Rows.h"

#include "ui/SoftwareUpdateAvailableDialog.h"

#include <QRegularExpression>
#include <QTableWidget>

using namespace zk;
using namespace zk::SoftwareUpdate;
using namespace zk::test;

namespace {

QByteArray newer()
{
    return document(packageElement("4.3", "a.exe"));
}

const char* const isPacked = "Content-Encoding: deflate\r\n";

// qCompress() makes a zlib stream behind four bytes; "deflate" is what HTTP calls one.
QByteArray packed(const QByteArray& body)
{
    return qCompress(body, 9).mid(4);
}

Answer deflated(const QByteArray& body)
{
    return http(200, packed(body), isPacked);
}

/** What the client said after what every check says first. */
QString saidAfterStart(const ClientFixture& f)
{
    const QString all = f.events.join(u", "_s);
    const auto started = u"state 0>1, message , last check, "_s;
    return all.startsWith(started) ? all.mid(started.size()) : all;
}

using SlotAct = void (*)(ClientFixture&);

} // namespace

Q_DECLARE_METATYPE(SlotAct)

class tst_UpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { dropOffscreenSizeHintLine(); }

    void endsInAState_data()
    {
        columns<Answer, QString>("answer", "end");
        const auto upToDate = "state 1>3, message Congratulations! Your product is up-to-date!";
        const auto nothing = "state 1>5, message No update available!";
        const auto failed = "state 1>6, message Error transferring URL - server replied: Scripted";
        const auto closed = "state 1>6, message Connection closed";
        const auto corrupted = "state 1>6, message Data corrupted";
        const auto insecure = "state 1>6, message Insecure redirect";
        row("newer package", http(200, newer()), "state 1>2");
        row("newer of another kind", http(200, newer().replace("a.exe", "a.msi")), upToDate);
        row("empty body", http(200), nothing);
        row("a good error page", http(200, "<html><br>"), nothing);
        row("truncated document", http(200, newer().chopped(20)), nothing);
        row("redirect without target", http(302), nothing);
        row("redirect without target, but a document", http(302, newer()), "state 1>2");
        row("a redirect that is not followed", redirect(308, "/other"), nothing);
        row("server error with a document", http(500, newer()), failed);
        const auto hop = u"state 1>1, message , last check, "_s;
        const auto leads = [&hop](const char* name, const QByteArray& target,
                                  const QString& message) {
            row(name, redirect(302, target), hop + u"state 1>6, message "_s + message);
        };
        leads("relative redirect", "other.xml", u"Protocol \"\" is unknown"_s);
        leads("redirect to an unknown kind of place", "gopher://127.0.0.1/",
              u"Protocol \"gopher\" is unknown"_s);
        row("redirect to a share", redirect(302, "file://127.0.0.1/share/doc.xml"),
            "state 1>6, message Request for opening non-local file file://127.0.0.1/share/doc.xml");
        row("redirect to a file", redirect(302, "file:///dev/stdin"), insecure);
        row("redirect loop", redirect(302, "LOOP"),
            hop.repeated(50) + u"state 1>6, message Too many redirects"_s);
        row("compressed", deflated(newer()), "state 1>2");
        row("compressed and cut", http(200, packed(newer()).chopped(9), isPacked), corrupted);
        row("not what it says", http(200, newer(), isPacked), corrupted);
        row("reset", Answer{{}, Answer::eReset}, closed);
    }
    void endsInAState()
    {
        QFETCH(Answer, answer);
        if (answer.end == Answer::eReset && isWine()) {
            QSKIP("Wine does not always tell of a reset");
        }
        const LogCapture log;
        ClientFixture f;
        const QByteArray path = "/a%20b/?v=4.1&x=%2F;y=1";
        Answer sent = answer;
        sent.bytes.replace("LOOP", f.server.url(path).toEncoded());
        f.server.answer(path, sent);
        f.client->performUpdateCheck(f.server.url(path));
        QTRY_VERIFY(!f.isChecking());
        QTEST(saidAfterStart(f).replace(f.server.url(path).toString(), u"URL"_s), "end");
        QCOMPARE(f.server.requests()[0].path, path);
        QVERIFY(f.server.requests()[0].head.contains("\nContent-Type: text/xml\r\n"));
        const auto record = u"timeout occurred requesting update server!"_s;
        QCOMPARE(log.lines(Log::eError).filter(record).size(), f.client->state() == eError ? 1 : 0);
        const auto* dialog = f.dialog<SoftwareUpdateAvailableDialog>();
        QCOMPARE(dialog != nullptr && dialog->isVisible(), f.client->state() == eUpdateAvailable);
    }

    void givesUpOnSilence()
    {
        ClientFixture f;
        f.server.answer("/doc.xml", Answer{"HTTP/1.1 200 OK\r\n", Answer::eSilence});
        f.check();
        QTimer* const timer = f.timer(15000);
        QVERIFY(timer && timer->isActive() && timer->isSingleShot());
        QTRY_COMPARE(f.server.requests().size(), 1);
        timer->start(1);
        QTRY_VERIFY(!f.isChecking());
        QCOMPARE(saidAfterStart(f), u"state 1>4, message Timeout error! Update "
                                    "server unreachable!"_s);
        // An answer that comes after all is heard by nobody.
        f.server.finish("/doc.xml", http(200, newer()));
        f.server.answer("/doc.xml", http(200));
        f.check();
        QCOMPARE(f.timer(15000), timer);
        QTRY_COMPARE(f.client->state(), eNoUpdateAvailable);
        QVERIFY(!timer->isActive());
    }

    void isNotKeptBusyByAnEndlessHead_data()
    {
        columns<QByteArray, QByteArray>("beginning", "repeated");
        row("reason phrase", QByteArray("HTTP/1.1 200 "), QByteArray("OK"));
        row("header line", QByteArray("HTTP/1.1 200 OK\r\nA: "), QByteArray("x"));
        row("header lines", QByteArray("HTTP/1.1 200 OK\r\n"), QByteArray("A: x\r\n"));
        row("size of a chunk", QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"),
            QByteArray("1"));
    }
    void isNotKeptBusyByAnEndlessHead()
    {
        QFETCH(QByteArray, beginning);
        QFETCH(QByteArray, repeated);
        ClientFixture f;
        const EndlessServer server(beginning, repeated);
        f.client->performUpdateCheck(server.url());
        QTRY_VERIFY(server.sent > 1'000'000 || !f.isChecking());
        if (f.isChecking()) {
            f.timer(15000)->start(1);
        }
        const qint64 longest = longestTurn();
        QVERIFY(!f.isChecking());
        QVERIFY2(longest < 2000, qPrintable(QString::number(longest)));
    }

    void keepsUserAndPasswordToItself()
    {
        const LogCapture log;
        ClientFixture f;
        f.server.answer("/doc.xml", redirect(302, "http://me:hidden@127.0.0.1:1/a"));
        QUrl url = f.server.url("/doc.xml");
        url.setUserInfo(u"me:secret"_s);
        f.client->performUpdateCheck(url);
        QTRY_VERIFY(!f.isChecking());
        url.setPath(u"/missing"_s);
        f.client->performUpdateCheck(url);
        QTRY_VERIFY(f.events.constLast().contains(u"http://127.0.0.1"_s));
        const auto said = (f.events + log.lines(Log::eInfo) + log.lines(Log::eError)).join(u'\n');
        QVERIFY2(!said.contains(QRegularExpression(u"secret|hidden|me[:@]"_s)), qPrintable(said));
    }

    void remembersCookiesOnItsWay()
    {
        ClientFixture f;
        const QByteArray two = f.server.url("/two").toEncoded();
        f.server.answer("/doc.xml", http(302, {}, "Set-Cookie: a=b\r\nLocation: " + two + "\r\n"));
        f.server.answer("/two", http(200));
        f.check();
        QTRY_VERIFY(!f.isChecking());
        f.check();
        QTRY_COMPARE(f.server.requests().size(), 4);
        QVERIFY(f.server.requests()[1].head.contains("\nCookie: a=b\r\n"));
        // They belong to one check.
        QVERIFY(!f.server.requests()[2].head.contains("\nCookie:"));
    }

    void followsNothingOnceAborted()
    {
        ClientFixture f;
        Answer late = redirect(302, f.server.url("/two").toEncoded());
        late.delayMs = 1;
        f.server.answer("/doc.xml", late);
        f.check();
        f.client->abortUpdate();
        QTRY_COMPARE(saidAfterStart(f), u"state 1>6, message Operation canceled"_s);
        QCOMPARE(f.server.requests().size(), 1);
        f.server.answer("/two", http(200));
        f.check();
        QTRY_COMPARE(f.client->state(), eNoUpdateAvailable);
    }

    void dropsTheRedirectOfAnOlderCheck()
    {
        ClientFixture f;
        f.server.answer("/doc.xml", redirect(302, f.server.url("/two").toEncoded()));
        f.server.answer("/new", Answer{{}, Answer::eSilence});
        f.check();
        f.client->performUpdateCheck(f.server.url("/new"));
        QTRY_COMPARE(f.server.requests().size(), 2);
        QTRY_COMPARE(f.server.connections(), 1);
        QTest::qWait(20);
        QVERIFY(f.isChecking());
        f.server.finish("/new", http(200, newer()));
        QTRY_COMPARE(f.client->state(), eUpdateAvailable);
        QCOMPARE(f.server.requests().size(), 2);
    }

    void knowsWhenItIsOutdated_data()
    {
        columns<EState, SlotAct, EState>("when", "act", "end");
        const SlotAct check = [](ClientFixture& f) {
            f.client->performUpdateCheck(f.server.url("/nothing"));
        };
        const SlotAct checkAndWait = [](ClientFixture& f) {
            f.client->performUpdateCheck(f.server.url("/missing"));
            QTRY_COMPARE(f.client->state(), eError);
        };
        const SlotAct close = [](ClientFixture& f) { f.parent.reset(); };
        row("checks again when up to date", eUpToDate, check, eNoUpdateAvailable);
        row("waits for a check when up to date", eUpToDate, checkAndWait, eError);
        row("checks again when it begins", eChecking, check, eNoUpdateAvailable);
        row("waits for a check when there is one", eUpdateAvailable, checkAndWait, eError);
        row("closes the window when there is one", eUpdateAvailable, close, eUpdateAvailable);
    }
    // A slot of the host is the place where anything may happen.
    void knowsWhenItIsOutdated()
    {
        QFETCH(EState, when);
        QFETCH(SlotAct, act);
        QFETCH(EState, end);
        ClientFixture f;
        const bool isNewer = when == eUpdateAvailable;
        f.server.answer("/doc.xml", http(200, isNewer ? newer() : newer().replace("4.3", "4.0")));
        f.server.answer("/nothing", http(200));
        bool isDone = false;
        connect(f.client, &SoftwareUpdateClient::stateChanged, f.client, [&](int, int to) {
            if (to == when && !std::exchange(isDone, true)) {
                act(f);
            }
        });
        f.check();
        QTRY_COMPARE(f.client->state(), end);
        QTest::qWait(20);
        QCOMPARE(f.client->state(), end);
        QVERIFY(!f.dialog<SoftwareUpdateAvailableDialog>() && !f.timer(15000)->isActive());
    }

    void keepsWhatIsStoredFromASlot()
    {
        ClientFixture f;
        const QVariant address = u" %1\n"_s.arg(f.server.url("/doc.xml").toString());
        f.settings.values[AppSettings::UpdateServerUrl] = address;
        connect(f.client, &SoftwareUpdateClient::lastCheckTextChanged, f.client, [&f] {
            f.client->setVersionNumber(VersionNumber(L"9"));
            f.client->setCurrentCameraVersions({{u"cam"_s, VersionNumber(L"1")}});
        });
        f.client->checkForUpdate();
        const SoftwareUpdateSettings stored = f.client->getSettings();
        QCOMPARE(stored.version, VersionNumber(L"9"));
        QCOMPARE(stored.cameraVersions.size(), 1);
        QVERIFY(stored.lastCheck.isValid());
        // Blanks around an address are kept, but not requested.
        QCOMPARE(f.settings.values[AppSettings::UpdateServerUrl], address);
        QTRY_COMPARE(f.server.requests().size(), 1);
    }

    void stopsAtBodiesTooLarge()
    {
        const QByteArray body = newer() + QByteArray(65 * 1024 * 1024, ' ');
        ClientFixture f;
        for (const Answer& answer : {http(200, body), deflated(body)}) {
            f.server.answer("/doc.xml", answer);
            f.check();
            QTRY_VERIFY_WITH_TIMEOUT(!f.isChecking(), 20000);
            QCOMPARE(f.client->state(), eError);
        }
    }

    void evaluatesOneAnswerOnly()
    {
        for (int round = 0; round < 40; ++round) {
            ClientFixture f;
            f.server.answer("/doc.xml", http(200, newer()));
            f.server.answer("/other", http(200));
            f.check();
            // Sooner or later, so that answers cross.
            for (int i = 0; i < round % 8; ++i) {
                QCoreApplication::processEvents();
            }
            const bool isCrossing = f.isChecking();
            f.client->performUpdateCheck(f.server.url("/other"));
            QTRY_VERIFY(!f.isChecking());
            const int events = f.events.size();
            QTest::qWait(0);
            QCOMPARE(f.events.size(), events);
            QCOMPARE(f.events.filter(u"state"_s).size(), isCrossing ? 3 : 4);
        }
    }

    void selectsPackages()
    {
        const QByteArray packages =
            "</package-set><package-set type='Camera Firmware' status='STABLE'>" +
            packageElement("2.0", "1.bin", "name='one' platform='cam1' release-date='2026-01-01'") +
            packageElement("3.0", "2.bin", "name='two' platform='cam2' release-date='2026-01-02'") +
            "</package-set><package-set name='Viewer' platform='Win32'>" +
            packageElement("4.3", "b.exe", "status='STABLE'") +
            packageElement("5.0", "c.exe", "status='BETA'");
        ClientFixture f;
        const auto shown = [&](const char* cameras, bool beta) {
            f.settings.values[AppSettings::UpdateCameraVersions] = QLatin1String(cameras);
            f.settings.values[AppSettings::UpdateIncludeBeta] = beta;
            f.checkFor(packages);
            QStringList names;
            const auto* dialog = f.dialog<SoftwareUpdateAvailableDialog>();
            const auto* table = dialog->findChild<QTableWidget*>();
            for (int row = 0; row < table->rowCount(); ++row) {
                names << table->item(row, 0)->text();
            }
            return names.join(u'|');
        };
        QCOMPARE(shown("", false), u"Viewer 4.3"_s);
        // Cameras follow the product, each once.
        QCOMPARE(shown("cam2:1.0,cam1:1.0,cam1:1.1", true), u"Viewer 5.0 BETA|two 3.0|one 2.0"_s);
        QCOMPARE(shown("cam1,cam2:3.0", false), u"Viewer 4.3|one 2.0"_s);
    }
};

QTEST_MAIN(tst_UpdateCheck)
#include "tst_UpdateCheck.moc"
