// The cameras against camera twins on loopback addresses: logins, faults, pictures written whole, and
// pictures of the previous vehicle dropped.
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/StationPaths.h"
#include "devices/aux/CameraConnectionBlock.h"
#include "devices/aux/Cameras.h"
#include "devices/aux/HttpCamera.h"
#include "devices/aux/HttpDigest.h"
#include "support/JpegDecode.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "twins/CameraTwin.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

using aux::CameraError;
using aux::Cameras;
using aux::HttpCameraClient;

// Only the faults and the login kind are set here; camera() fills in the number, so one options
// value can serve either camera.
twins::CameraTwinOptions Twin(twins::CameraFaults faults, bool basicLogin = false)
{
    twins::CameraTwinOptions o;
    o.faults = faults;
    o.basicLogin = basicLogin;
    return o;
}

// twins_ holds one twin per camera, at index number minus one; camera(n) must come before
// address(n) or client(n), because address() reads the port of the twin that camera(n) started.
class CameraTest : public ::testing::Test
{
protected:
    // A camera twin on a free port of its own loopback address.
    twins::CameraTwin& camera(int number, twins::CameraTwinOptions options = {})
    {
        options.number = number;
        // A second call for the same number replaces the earlier twin, which is how each case of a
        // loop gets fresh twins.
        auto& twin = twins_[size_t(number - 1)];
        twin = std::make_unique<twins::CameraTwin>(options);
        std::string error;
        // Port 0 lets the system choose a free port; address() later reads the chosen one back
        // through port().
        EXPECT_TRUE(twin->listenTcp("127.0.61." + std::to_string(number), 0, error)) << error;
        twin->start();
        return *twin;
    }

    QString address(int number) const
    {
        return QStringLiteral("127.0.61.%1:%2").arg(number).arg(twins_[size_t(number - 1)]->port());
    }

    std::unique_ptr<HttpCameraClient> client(int number, const QString& password = QStringLiteral("camera"),
                                             aux::HttpCameraOptions options = {})
    {
        // The client always logs in as "camera"; the default password is the one the twin accepts
        // by default, as the clean test connects with no failure.
        return std::make_unique<HttpCameraClient>(address(number), QStringLiteral("camera"), password,
                                                  options);
    }

    std::unique_ptr<Cameras> cameras(std::unique_ptr<aux::CameraClient> one,
                                     std::unique_ptr<aux::CameraClient> two)
    {
        // Either client may be null, as the single-camera case below passes; pictures go to VMTemp
        // under the test's working directory.
        return std::make_unique<Cameras>(std::move(one), std::move(two), dir_.file(QStringLiteral("VMTemp")),
                                         aux::CameraWaits::None());
    }

    testsupport::WorkingDir dir_;
    std::array<std::unique_ptr<twins::CameraTwin>, 2> twins_;
};

TEST_F(CameraTest, BothPicturesAfterAVehicleLeft)
{
    camera(1);
    camera(2);
    auto pair = cameras(client(1), client(2));
    // The spies are made before connectCameras, so failures emitted during that call are counted
    // too.
    QSignalSpy failed(pair.get(), &Cameras::connectionFailed);
    QSignalSpy ready(pair.get(), &Cameras::pictureReady);
    pair->connectCameras();
    // Start-up checks run asynchronously; 300 ms gives a failing camera time to report before the
    // count is checked.
    testsupport::Settle(300);
    EXPECT_EQ(failed.count(), 0);

    pair->captureBoth();
    // captureBoth returns at once; the pictures arrive later as two pictureReady signals.
    ASSERT_TRUE(testsupport::WaitForCount(ready, 2));
    for (int n = 1; n <= 2; ++n) {
        const QString path = dir_.file(QStringLiteral("VMTemp/%1.jpg").arg(n));
        EXPECT_EQ(pair->picturePath(n), path);
        const auto picture = testsupport::DecodeJpeg(path);
        ASSERT_TRUE(picture) << n;
        EXPECT_EQ(picture->width, 320);
        EXPECT_EQ(picture->height, 240);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The twin puts its own camera number into the JPEG comment, so pictures swapped between
        // 1.jpg and 2.jpg fail here.
        EXPECT_TRUE(testsupport::JpegComment(file.readAll())
                        .value_or("")
                        .startsWith("kestran-camera camera=" + QByteArray::number(n)));
    }
    // Written through a temporary name: nothing else is left in the folder.
    EXPECT_EQ(QDir(dir_.file(QStringLiteral("VMTemp"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("1.jpg"), QStringLiteral("2.jpg")}));
    EXPECT_EQ(twins_[0]->snapshotsServed(), 2); // the check at start-up and the picture

    // Starting a new measurement deletes the previous vehicle's picture files.
    pair->newMeasurement();
    EXPECT_FALSE(QFile::exists(pair->picturePath(1)));
    EXPECT_FALSE(QFile::exists(pair->picturePath(2)));
}

TEST_F(CameraTest, ConnectionFailuresCarryTheHostCodes)
{
    struct Case
    {
        const char* name;
        twins::CameraTwinOptions camera2;
        QString password2;
        bool camera2Down;
        CameraError error;
    } cases[] = {
        {"wrong password", Twin({}), QStringLiteral("wrong!"), false, CameraError::Unauthorized},
        {"camera down", Twin({}), QStringLiteral("camera"), true, CameraError::Unreachable},
        {"refusing", Twin({.refuse = true}), QStringLiteral("camera"), false, CameraError::Unreachable},
        {"no picture", Twin({.garbage = true}), QStringLiteral("camera"), false, CameraError::BadPicture},
        {"too slow", Twin({.slowMs = 2000}), QStringLiteral("camera"), false, CameraError::TimedOut},
        // A camera that wants the password in the clear does not get it.
        {"basic login", Twin({}, true), QStringLiteral("camera"), false, CameraError::Insecure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera(1);
        camera(2, c.camera2);
        aux::HttpCameraOptions options;
        // 500 ms is shorter than the 2000 ms the slow twin waits, so the "too slow" case ends as
        // TimedOut rather than a picture.
        options.openTimeoutMs = 500;
        auto second = client(2, c.password2, options);
        // Closing the twin's listener after it started leaves the address with nothing listening,
        // which the client reports as Unreachable.
        if (c.camera2Down)
            twins_[1]->closeTcp();
        // The client's own openFailed carries the cause; the pair's connectionFailed carries only
        // camera number, host code and text.
        QSignalSpy openFailed(second.get(), &aux::CameraClient::openFailed);
        auto pair = cameras(client(1), std::move(second));
        QSignalSpy failed(pair.get(), &Cameras::connectionFailed);
        pair->connectCameras();
        ASSERT_TRUE(testsupport::WaitForCount(failed, 1));
        // The extra 100 ms would let a second, unexpected failure arrive, so the count of exactly
        // one is meaningful.
        testsupport::Settle(100);
        ASSERT_EQ(failed.count(), 1);
        // Every case reports camera 2 with host code 3, whatever the cause; only openFailed tells
        // the causes apart.
        EXPECT_EQ(failed.at(0).at(0).toInt(), 2);
        EXPECT_EQ(failed.at(0).at(1).toInt(), 3);
        EXPECT_EQ(failed.at(0).at(2).toString(),
                  QStringLiteral("二号相机连接失败，请检查连接是否正常，电源是否开启？"));
        ASSERT_EQ(openFailed.count(), 1);
        EXPECT_EQ(openFailed.at(0).at(0).value<CameraError>(), c.error);
        if (c.error == CameraError::Unauthorized) {
            EXPECT_GE(twins_[1]->loginsRefused(), 1);
        }
    }
    // For camera 1 the code is 2, not the 3 reported for camera 2 above.
    EXPECT_EQ(Cameras::ConnectionFailedCode(1), 2);
    EXPECT_EQ(Cameras::ConnectionFailedText(1),
              QStringLiteral("一号相机连接失败，请检查连接是否正常，电源是否开启？"));
}

TEST_F(CameraTest, CameraDownMeansNoPictureAndAStatus)
{
    camera(1);
    camera(2);
    auto pair = cameras(client(1), client(2));
    QSignalSpy ready(pair.get(), &Cameras::pictureReady);
    QSignalSpy failed(pair.get(), &Cameras::pictureFailed);
    // Camera 2 goes away before any capture, while camera 1 stays up, so one picture and one
    // failure are expected.
    twins_[1]->closeTcp();
    pair->captureBoth();
    ASSERT_TRUE(testsupport::WaitForCount(failed, 1));
    ASSERT_TRUE(testsupport::WaitForCount(ready, 1));
    EXPECT_EQ(failed.at(0).at(0).toInt(), 2);
    // The failure text names camera two and the cause of the failed capture.
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("二号相机抓拍失败：无法连接"));
    EXPECT_EQ(ready.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(QFile::exists(pair->picturePath(2)));

    // A camera without a valid address: no captures at all.
    auto single = cameras(client(1), nullptr);
    QSignalSpy none(single.get(), &Cameras::pictureReady);
    QSignalSpy notSetUp(single.get(), &Cameras::connectionFailed);
    single->connectCameras();
    // Checked without waiting: the not-set-up failure is emitted inside connectCameras itself,
    // with host code 3.
    ASSERT_EQ(notSetUp.count(), 1);
    EXPECT_EQ(notSetUp.at(0).at(1).toInt(), 3);
    single->captureBoth();
    testsupport::Settle(200);
    // Camera 1 is up, yet no picture comes: a missing camera stops the capture of both.
    EXPECT_EQ(none.count(), 0);
}

TEST_F(CameraTest, LatePicturesOfThePreviousVehicleAreDropped)
{
    // Both twins answer 300 ms late, so the pictures are still on their way when newMeasurement is
    // called 50 ms after the capture.
    camera(1, Twin({.slowMs = 300}));
    camera(2, Twin({.slowMs = 300}));
    auto pair = cameras(client(1), client(2));
    QSignalSpy ready(pair.get(), &Cameras::pictureReady);
    QSignalSpy failed(pair.get(), &Cameras::pictureFailed);
    pair->captureBoth();
    testsupport::Settle(50);
    pair->newMeasurement();
    // 600 ms is well past the 300 ms delay, so the late replies have arrived by now and must have
    // been ignored, neither reported nor written.
    testsupport::Settle(600);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(QFile::exists(pair->picturePath(1)));

    // The next vehicle's pictures come as usual.
    pair->captureBoth();
    ASSERT_TRUE(testsupport::WaitForCount(ready, 2));
}

TEST_F(CameraTest, LiveView)
{
    camera(1);
    auto one = client(1);
    QSignalSpy frames(one.get(), &aux::CameraClient::liveFrame);
    // A non-zero value starts live frames; zero stops them.
    one->setLiveView(50);
    ASSERT_TRUE(testsupport::WaitForCount(frames, 3));
    EXPECT_EQ(frames.at(0).at(0).value<QImage>().size(), QSize(320, 240));
    one->setLiveView(0);
    // The first 100 ms lets a frame already on its way land before the count is taken; the next
    // 200 ms must add none.
    testsupport::Settle(100);
    const int count = int(frames.count());
    testsupport::Settle(200);
    EXPECT_EQ(frames.count(), count);
}

TEST_F(CameraTest, FromTheSettings)
{
    // The per-user store of this test only.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.file(QStringLiteral("user")));
    camera(1, Twin({}));
    twins::CameraTwinOptions other;
    other.user = "lane";
    other.password = "exit";
    // Camera 2 accepts only lane/exit, while camera 1 keeps the twin's default login.
    camera(2, other);
    namespace user = config::keys::user;
    ASSERT_TRUE(config::WriteSetting(user::FrontCameraIP.id, address(1)));
    ASSERT_TRUE(config::WriteSetting(user::RearCameraIP.id, address(2)));
    // Both cameras share one login: camera 1 keeps the default one and refuses this one.
    ASSERT_TRUE(config::WriteSetting(user::CameraUser.id, QStringLiteral("lane")));
    ASSERT_TRUE(config::WriteSetting(user::CameraPassword.id, QStringLiteral("exit")));
    // The addresses and the one shared login come from the settings written just above.
    const auto pair = Cameras::FromSettings(aux::CameraWaits::None());
    QSignalSpy failed(pair.get(), &Cameras::connectionFailed);
    pair->connectCameras();
    ASSERT_TRUE(testsupport::WaitForCount(failed, 1));
    testsupport::Settle(200);
    ASSERT_EQ(failed.count(), 1);
    // Only camera 1 fails, since the shared login is the one camera 2 accepts.
    EXPECT_EQ(failed.at(0).at(0).toInt(), 1);
    // The pictures go to the image folder of the settings, relative to the working directory.
    EXPECT_EQ(pair->picturePath(2), QStringLiteral("VMTemp/2.jpg"));

    // A host with a space is not a valid address, so no client is made for camera 1.
    ASSERT_TRUE(config::WriteSetting(user::FrontCameraIP.id, QStringLiteral("not a host:name")));
    EXPECT_FALSE(Cameras::FromSettings()->client(1));
    // An address never set is not the default LAN address: that camera is not set up.
    QSettings(config::kOrganisation, config::kApplication).remove(QStringLiteral("V1.0/RearCameraIP"));
    const auto unset = Cameras::FromSettings();
    EXPECT_FALSE(unset->client(2));
    QSignalSpy notSetUp(unset.get(), &Cameras::connectionFailed);
    unset->connectCameras();
    // Two failures: camera 1 still has the invalid address written above, and camera 2 has none.
    EXPECT_EQ(notSetUp.count(), 2);
}

TEST_F(CameraTest, PicturePathWithAQuery)
{
    twins::CameraTwinOptions o;
    // The twin serves pictures only at this path with its query, so the fetch succeeds only if the
    // client keeps the query part.
    o.snapshotPath = "/cgi-bin/snapshot.cgi?channel=1";
    camera(1, o);
    aux::HttpCameraOptions options;
    options.snapshotPath = QStringLiteral("/cgi-bin/snapshot.cgi?channel=1");
    auto one = client(1, QStringLiteral("camera"), options);
    QSignalSpy fetched(one.get(), &aux::CameraClient::snapshotFetched);
    one->fetchSnapshot(1);
    ASSERT_TRUE(testsupport::WaitForCount(fetched, 1));
}

TEST(CameraAddress, HostOrHostAndPort)
{
    const QString path = QStringLiteral("/snapshot.jpg");
    EXPECT_EQ(aux::CameraSnapshotUrl("192.168.1.31", path).toString(), "http://192.168.1.31/snapshot.jpg");
    EXPECT_EQ(aux::CameraSnapshotUrl(" 127.0.61.1:8081 ", path).toString(),
              "http://127.0.61.1:8081/snapshot.jpg");
    // A path without a leading slash still becomes /pic.jpg.
    EXPECT_EQ(aux::CameraSnapshotUrl("cam-front", "pic.jpg").toString(), "http://cam-front/pic.jpg");
    EXPECT_EQ(aux::CameraSnapshotUrl("10.1.1.1:8080", "/cgi-bin/snapshot.cgi?channel=1").toEncoded(),
              "http://10.1.1.1:8080/cgi-bin/snapshot.cgi?channel=1");
    // Refused: an empty host, port 0 or above 65535, a port that is no number, user info, and a
    // slash in the host.
    for (const char* bad : {"", ":80", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:x", "user@host", "a/b"})
        EXPECT_FALSE(aux::CameraSnapshotUrl(QString::fromLatin1(bad), path).isValid()) << bad;
}

TEST(CameraConnectionBlock, FieldsAndBounds)
{
    const auto block = aux::MakeCameraConnectionBlock("192.168.1.31", "admin", "secret");
    ASSERT_TRUE(block);
    auto int32 = [&](size_t at) {
        // The integers are read little-endian: lowest byte first.
        return int((*block)[at]) | int((*block)[at + 1]) << 8 | int((*block)[at + 2]) << 16 |
               int((*block)[at + 3]) << 24;
    };
    auto text = [&](size_t at) { return std::string(reinterpret_cast<const char*>(block->data() + at)); };
    // Layout: total size 152 at 0, address at 4 (64 bytes), 6002 at 68, name at 72 (32 bytes),
    // password at 104 (32 bytes), zeros from 136 to 151.
    EXPECT_EQ(int32(0), 152);
    EXPECT_EQ(text(4), "192.168.1.31");
    EXPECT_EQ(int32(68), 6002);
    EXPECT_EQ(text(72), "admin");
    EXPECT_EQ(text(104), "secret");
    for (size_t i = 136; i < 152; ++i)
        EXPECT_EQ((*block)[i], 0) << i;
    // Each text leaves room for its NUL: 63 bytes of address, 31 of name and password.
    EXPECT_TRUE(aux::MakeCameraConnectionBlock(QString(63, u'a'), QString(31, u'u'), QString(31, u'p')));
    // 64 bytes of address would leave no room for the NUL, so the block is refused.
    EXPECT_FALSE(aux::MakeCameraConnectionBlock(QString(64, u'a'), "u", "p"));
    EXPECT_FALSE(aux::MakeCameraConnectionBlock("a", QString(32, u'u'), "p"));
    EXPECT_FALSE(aux::MakeCameraConnectionBlock("a", "u", QString(32, u'p')));
    // 16 characters of two GBK bytes each: 32 bytes, one too many.
    EXPECT_FALSE(aux::MakeCameraConnectionBlock("a", "u", QString(16, QChar(0x53E3))));
    // A name with an embedded NUL is refused, since the NUL would end the text early.
    EXPECT_FALSE(aux::MakeCameraConnectionBlock("a", QStringLiteral("u\0v"), "p"));
}

} // namespace

namespace {

TEST(CameraDigest, ChallengesTheClientAnswers)
{
    struct Case
    {
        const char* name;
        const char* header;
        bool digest;
        const char* nonce;
        bool qop;
    } cases[] = {
        {"plain", R"(Digest realm="cam", qop="auth", nonce="abc", algorithm=MD5)", true, "abc", true},
        {"no qop", R"(Digest realm="cam", nonce="n1")", true, "n1", false},
        {"qop list", R"(digest realm="cam", qop="auth-int,auth", nonce="n2", opaque="o")", true, "n2", true},
        {"after a basic challenge", R"(Basic realm="cam", Digest realm="cam", nonce="n3", qop=auth)", true,
         "n3", true},
        {"escaped quote", R"(Digest realm="a\"b", nonce="n4")", true, "n4", false},
        {"basic only", R"(Basic realm="cam")", false, "", false},
        {"no nonce", R"(Digest realm="cam", qop="auth")", false, "", false},
        {"other algorithm", R"(Digest realm="cam", nonce="n", algorithm=SHA-256)", false, "", false},
        {"only auth-int", R"(Digest realm="cam", nonce="n", qop="auth-int")", false, "", false},
        {"unclosed quote", R"(Digest realm="cam, nonce="n)", false, "", false},
        {"scheme inside a word", R"(NotDigest realm="cam", nonce="n")", false, "", false},
        {"empty", "", false, "", false},
    };
    // Nonce and qop are checked only for headers accepted as a digest challenge.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto challenge = aux::ParseDigestChallenge(c.header);
        // Accepted: a lower-case scheme, a Digest challenge after a Basic one, and a qop list that
        // includes auth; refused: no nonce, SHA-256, auth-int alone, an unclosed quote, and Digest
        // as part of a longer word.
        ASSERT_EQ(challenge.has_value(), c.digest);
        if (c.digest) {
            EXPECT_EQ(challenge->nonce, c.nonce);
            EXPECT_EQ(challenge->qopAuth, c.qop);
        }
    }
}

TEST(CameraDigest, AnswerOfRfc2617Example)
{
    // The worked example of RFC 2617, section 3.5.
    aux::DigestChallenge c;
    c.realm = "testrealm@host.com";
    c.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    c.opaque = "5ccc069c403ebaf9f0171e9517f40e41";
    c.qopAuth = true;
    // The last two arguments are the client nonce and the request count; a count of 1 is written
    // as the eight hex digits 00000001.
    const QByteArray h =
        aux::DigestAuthorization(c, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", "0a4f113b", 1);
    EXPECT_TRUE(h.contains(R"(response="6629fae49393a05397450978507c4ef1")")) << h.toStdString();
    EXPECT_TRUE(h.contains("nc=00000001"));
    EXPECT_TRUE(h.startsWith(R"(Digest username="Mufasa", realm="testrealm@host.com")"));
    // The password goes into the hash only and never appears in the header.
    EXPECT_FALSE(h.contains("Circle Of Life"));
}

} // namespace
