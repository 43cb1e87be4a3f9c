#include "ClientFixture.h"
#include "EndlessServer.h"
#include "Environment.h"
#include "LogCapture.h"
#include "Rows.h"

#include "ui/SoftwareUpdateAvailableDialog.h"

#include <QRegularExpression>
#include <QTableWidget>

using namespace zk;
using test::Answer;

namespace {

QByteArray newer()
{
    return test::document(test::packageElement("4.3", "a.exe"));
}

const char* const isPacked = "Content-Encoding: deflate\r\n";

// qCompress() makes a zlib stream behind four bytes; "deflate" is what HTTP calls one.
QByteArray packed(const QByteArray& body)
{
    return qCompress(body, 9).mid(4);
}

Answer deflated(const QByteArray& body)
{
    return test::http(200, packed(body), isPacked);
}

/** What the client said after what every check says first. */
QString saidAfterStart(const test::ClientFixture& f)
{
    const QString all = f.events.join(u", "_s);
    const auto started = u"state 0>1, message , last check, "_s;
    return all.startsWith(started) ? all.mid(started.size()) : all;
}

using SlotAct = void (*)(test::ClientFixture&);

} // namespace

Q_DECLARE_METATYPE(SlotAct)

class tst_UpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::dropOffscreenSizeHintLine(); }

    void endsInAState_data()
    {
        test::columns<Answer, QString>("answer", "end");
        const char* const upToDate =
            "state 1>3, message Congratulations! Your product is up-to-date!";
        const char* const nothing = "state 1>5, message No update available!";
        const char* const failed =
            "state 1>6, message Error transferring URL - server replied: Scripted";
        const char* const closed = "state 1>6, message Connection closed";
        const char* const corrupted = "state 1>6, message Data corrupted";
        const char* const insecure = "state 1>6, message Insecure redirect";
        test::row("newer package", test::http(200, newer()), "state 1>2");
        test::row("newer package of another kind",
                  test::http(200, newer().replace("a.exe", "a.msi")), upToDate);
        test::row("empty body", test::http(200), nothing);
        test::row("a good error page", test::http(200, "<html><br>"), nothing);
        test::row("truncated document", test::http(200, newer().chopped(20)), nothing);
        test::row("redirect without target", test::http(302), nothing);
        test::row("redirect without target, but a document", test::http(302, newer()), "state 1>2");
        test::row("a redirect that is not followed", test::redirect(308, "/other"), nothing);
        test::row("server error with a document", test::http(500, newer()), failed);
        const auto leads = [](const char* name, const QByteArray& target, const QString& message) {
            test::row(name, test::redirect(302, target),
                      u"state 1>1, message , last check, state 1>6, message "_s + message);
        };
        leads("relative redirect", "other.xml", u"Protocol \"\" is unknown"_s);
        leads("redirect to an unknown kind of place", "gopher://127.0.0.1/",
              u"Protocol \"gopher\" is unknown"_s);
        test::row("redirect to a share", test::redirect(302, "file://127.0.0.1/share/doc.xml"),
                  "state 1>6, message Request for opening non-local file "
                  "file://127.0.0.1/share/doc.xml");
        test::row("redirect to a file", test::redirect(302, "file:///dev/stdin"), insecure);
        test::row("redirect loop", test::redirect(302, "LOOP"),
                  u"state 1>1, message , last check, "_s.repeated(50) +
                      u"state 1>6, message Too many redirects"_s);
        test::row("compressed", deflated(newer()), "state 1>2");
        test::row("compressed and cut", test::http(200, packed(newer()).chopped(9), isPacked),
                  corrupted);
        test::row("not what it says", test::http(200, newer(), isPacked), corrupted);
        test::row("reset", Answer{{}, Answer::eReset}, closed);
    }
    void endsInAState()
    {
        QFETCH(Answer, answer);
        if (answer.end == Answer::eReset && !test::isResetNoticed) {
            QSKIP("Wine does not always tell of a reset");
        }
        const test::LogCapture log;
        test::ClientFixture f;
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
        QCOMPARE(log.lines(Log::eError).filter(record).size(),
                 f.client->state() == SoftwareUpdate::eError ? 1 : 0);
        const auto* dialog = f.dialog<SoftwareUpdateAvailableDialog>();
        QCOMPARE(dialog != nullptr && dialog->isVisible(),
                 f.client->state() == SoftwareUpdate::eUpdateAvailable);
    }

    void givesUpOnSilence()
    {
        test::ClientFixture f;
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
        f.server.finish("/doc.xml", test::http(200, newer()));
        f.server.answer("/doc.xml", test::http(200));
        f.check();
        QCOMPARE(f.timer(15000), timer);
        QTRY_COMPARE(f.client->state(), SoftwareUpdate::eNoUpdateAvailable);
        QVERIFY(!timer->isActive());
    }

    void isNotKeptBusyByAnEndlessHead_data()
    {
        test::columns<QByteArray, QByteArray>("beginning", "repeated");
        test::row("reason phrase", QByteArray("HTTP/1.1 200 "), QByteArray("OK"));
        test::row("header line", QByteArray("HTTP/1.1 200 OK\r\nA: "), QByteArray("x"));
        test::row("header lines", QByteArray("HTTP/1.1 200 OK\r\n"), QByteArray("A: x\r\n"));
        test::row("size of a chunk",
                  QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"),
                  QByteArray("1"));
    }
    void isNotKeptBusyByAnEndlessHead()
    {
        QFETCH(QByteArray, beginning);
        QFETCH(QByteArray, repeated);
        const test::EndlessServer server(beginning, repeated);
        test::ClientFixture f;
        f.client->performUpdateCheck(server.url());
        QTRY_VERIFY(server.sent > 1'000'000 || !f.isChecking());
        if (f.isChecking()) {
            f.timer(15000)->start(1);
        }
        const qint64 longest = test::longestTurn();
        QVERIFY(!f.isChecking());
        QVERIFY2(longest < 2000, qPrintable(QString::number(longest)));
    }

    void keepsUserAndPasswordToItself()
    {
        const test::LogCapture log;
        test::ClientFixture f;
        f.server.answer("/doc.xml", test::redirect(302, "http://me:hidden@127.0.0.1:1/a"));
        QUrl url = f.server.url("/doc.xml");
        url.setUserInfo(u"me:secret"_s);
        f.client->performUpdateCheck(url);
        QTRY_VERIFY(!f.isChecking());
        url.setPath(u"/missing"_s);
        f.client->performUpdateCheck(url);
        QTRY_VERIFY(f.events.constLast().contains(u"http://127.0.0.1"_s));
        const QString said =
            (f.events + log.lines(Log::eInfo) + log.lines(Log::eError)).join(u'\n');
        QVERIFY2(!said.contains(QRegularExpression(u"secret|hidden|me[:@]"_s)), qPrintable(said));
    }

    void remembersCookiesOnItsWay()
    {
        test::ClientFixture f;
        f.server.answer("/doc.xml", test::http(302, {},
                                               "Set-Cookie: a=b\r\nLocation: " +
                                                   f.server.url("/two").toEncoded() + "\r\n"));
        f.server.answer("/two", test::http(200));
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
        test::ClientFixture f;
        Answer late = test::redirect(302, f.server.url("/two").toEncoded());
        late.delayMs = 1;
        f.server.answer("/doc.xml", late);
        f.check();
        f.client->abortUpdate();
        QTRY_COMPARE(saidAfterStart(f), u"state 1>6, message Operation canceled"_s);
        QCOMPARE(f.server.requests().size(), 1);
        f.server.answer("/two", test::http(200));
        f.check();
        QTRY_COMPARE(f.client->state(), SoftwareUpdate::eNoUpdateAvailable);
    }

    void dropsTheRedirectOfAnOlderCheck()
    {
        test::ClientFixture f;
        f.server.answer("/doc.xml", test::redirect(302, f.server.url("/two").toEncoded()));
        f.server.answer("/new", Answer{{}, Answer::eSilence});
        f.check();
        f.client->performUpdateCheck(f.server.url("/new"));
        QTRY_COMPARE(f.server.requests().size(), 2);
        QTRY_COMPARE(f.server.connections(), 1);
        QTest::qWait(20);
        QVERIFY(f.isChecking());
        f.server.finish("/new", test::http(200, newer()));
        QTRY_COMPARE(f.client->state(), SoftwareUpdate::eUpdateAvailable);
        QCOMPARE(f.server.requests().size(), 2);
    }

    void knowsWhenItIsOutdated_data()
    {
        using SoftwareUpdate::EState;
        test::columns<EState, SlotAct, EState>("when", "act", "end");
        const SlotAct check = [](test::ClientFixture& f) {
            f.client->performUpdateCheck(f.server.url("/nothing"));
        };
        const SlotAct checkAndWait = [](test::ClientFixture& f) {
            f.client->performUpdateCheck(f.server.url("/missing"));
            QTRY_COMPARE(f.client->state(), SoftwareUpdate::eError);
        };
        const SlotAct close = [](test::ClientFixture& f) { f.parent.reset(); };
        const auto nothing = SoftwareUpdate::eNoUpdateAvailable;
        test::row("checks again when up to date", SoftwareUpdate::eUpToDate, check, nothing);
        test::row("waits for a check when up to date", SoftwareUpdate::eUpToDate, checkAndWait,
                  SoftwareUpdate::eError);
        test::row("checks again when it begins", SoftwareUpdate::eChecking, check, nothing);
        test::row("waits for a check when there is one", SoftwareUpdate::eUpdateAvailable,
                  checkAndWait, SoftwareUpdate::eError);
        test::row("closes the window when there is one", SoftwareUpdate::eUpdateAvailable, close,
                  SoftwareUpdate::eUpdateAvailable);
    }
    // A slot of the host is the place where anything may happen.
    void knowsWhenItIsOutdated()
    {
        QFETCH(SoftwareUpdate::EState, when);
        QFETCH(SlotAct, act);
        QFETCH(SoftwareUpdate::EState, end);
        test::ClientFixture f;
        const bool isNewer = when == SoftwareUpdate::eUpdateAvailable;
        f.server.answer("/doc.xml",
                        test::http(200, isNewer ? newer() : newer().replace("4.3", "4.0")));
        f.server.answer("/nothing", test::http(200));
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
        QVERIFY(!f.dialog<SoftwareUpdateAvailableDialog>());
        QVERIFY(!f.timer(15000)->isActive());
    }

    void keepsWhatIsStoredFromASlot()
    {
        test::ClientFixture f;
        f.settings.values[AppSettings::UpdateServerUrl] =
            u" %1\n"_s.arg(f.server.url("/doc.xml").toString());
        const QVariant address = f.settings.values[AppSettings::UpdateServerUrl];
        connect(f.client, &SoftwareUpdateClient::lastCheckTextChanged, f.client, [&f] {
            f.client->setVersionNumber(VersionNumber(L"9"));
            f.client->setCurrentCameraVersions({{u"cam"_s, VersionNumber(L"1")}});
        });
        f.client->checkForUpdate();
        const SoftwareUpdate::SoftwareUpdateSettings stored = f.client->getSettings();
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
        test::ClientFixture f;
        for (const Answer& answer : {test::http(200, body), deflated(body)}) {
            f.server.answer("/doc.xml", answer);
            f.check();
            QTRY_VERIFY_WITH_TIMEOUT(!f.isChecking(), 20000);
            QCOMPARE(f.client->state(), SoftwareUpdate::eError);
        }
    }

    void evaluatesOneAnswerOnly()
    {
        for (int round = 0; round < 40; ++round) {
            test::ClientFixture f;
            f.server.answer("/doc.xml", test::http(200, newer()));
            f.server.answer("/other", test::http(200));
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
            test::packageElement("2.0", "1.bin",
                                 "name='one' platform='cam1' release-date='2026-01-01'") +
            test::packageElement("3.0", "2.bin",
                                 "name='two' platform='cam2' release-date='2026-01-02'") +
            "</package-set><package-set name='Viewer' platform='Win32'>" +
            test::packageElement("4.3", "b.exe", "status='STABLE'") +
            test::packageElement("5.0", "c.exe", "status='BETA'");
        test::ClientFixture f;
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
