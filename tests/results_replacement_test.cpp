// The built program and a results file that already exists: the results
// replace it without changing what the file is (its links, its owner and
// group, the protection of links in shared folders), a long name is written
// as the system allows it, and a run ended by a signal while it writes leaves
// the former results and no file of its own. Every run has a time limit.
#include "support/ended_run.h"
#include "support/limited_run.h"
#include "support/param_file_text.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace boolsaxs {
namespace {

namespace fs = std::filesystem;

using testing_support::EndedRun;
using testing_support::ParamFileText;
using testing_support::ParamList;
using testing_support::RunProgramWithin;
using testing_support::ScratchDir;

constexpr unsigned kTimeLimit = 60;
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

const std::string kFormer = "former results\r\n";

// One scale of spheres, linear output: 2^(nFFT-1) - 2 data lines of 29 bytes.
ParamList OneScale(const std::string& out, int nFFT = 12) {
    return {
        {"nFFT", std::to_string(nFFT)}, {"mFFT", "8"}, {"Ns", "1"},
        {"Law", "Constant"}, {"choix_r_s_moy_s_loi", "false"},
        {"Vv1", "0.3"},      {"prm1_r_1", "5"},     {"prm2_r_1", "0"},     {"XForm1", "1"},
        {"norm_x", "rv(1)"}, {"LogScale", "false"}, {"AbsScale", "false"}, {"LogShrink", "0"},
        {"OUT", out},
    };
}

std::size_t ResultsSize(int nFFT) {
    const std::size_t header = std::string("NEWLEGENDXCENTER\r\nx/rv(1)\r\nNEWLEGENDYCENTER\r\nI(q)\r\n"
                                           "NEW\r\n2\r\n0\r\n0\r\n0\r\n255\r\n").size();
    return header + ((std::size_t{1} << (nFFT - 1)) - 2) * 29;
}

bool IsResults(const std::string& text, int nFFT = 12) {
    return text.rfind("NEWLEGENDXCENTER\r\n", 0) == 0 && text.size() == ResultsSize(nFFT);
}

void ExpectSuccess(const EndedRun& run) {
    EXPECT_TRUE(run.exited) << "ended by a signal: the run did not finish in time";
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Runs as another user need root and setpriv; the folder is opened to them.
bool CanRunAsAnotherUser(const ScratchDir& dir) {
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0) return false;
    // The program must be reachable for that user.
    const std::string probe = "setpriv --reuid=" + std::to_string(kOtherUser) + " --regid=" +
                              std::to_string(kOtherGroup) + " --clear-groups test -x '" BOOLSAXS_BINARY "'";
    if (std::system(probe.c_str()) != 0) return false;
    return ::chmod(dir.Path().c_str(), 0755) == 0;
}

const std::string kAsAnotherUser = "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\"";

// A results file with a second hard link: both names get the results, and
// stay one file.
TEST(ResultsReplacement, HardLinkedResultsFileStaysOneFile) {
    ScratchDir dir;
    dir.Write("out.dat", kFormer);
    fs::create_hard_link(dir.PathOf("out.dat"), dir.PathOf("copy.dat"));
    dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale("out.dat")));
    ExpectSuccess(RunProgramWithin(dir.Path(), kTimeLimit));
    EXPECT_TRUE(IsResults(dir.Read("copy.dat"))) << dir.Read("copy.dat").substr(0, 40);
    EXPECT_EQ(StatusOf(dir.PathOf("out.dat")).st_ino, StatusOf(dir.PathOf("copy.dat")).st_ino);
    EXPECT_EQ(StatusOf(dir.PathOf("out.dat")).st_nlink, 2u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"VELDRIMPAR.xml", "copy.dat", "out.dat"}));
}

// A results file of another owner and group keeps them: replaced by a run
// that may give them (root), written in place by one that may not, so that
// the owner's own next run still writes it.
TEST(ResultsReplacement, OwnerAndGroupAreKept) {
    ScratchDir dir;
    if (!CanRunAsAnotherUser(dir)) GTEST_SKIP() << "needs root and setpriv";
    dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale("res.dat")));
    dir.Write("res.dat", kFormer);
    ASSERT_EQ(::chown(dir.PathOf("res.dat").c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(dir.PathOf("res.dat").c_str(), 0640), 0);

    ExpectSuccess(RunProgramWithin(dir.Path(), kTimeLimit));  // as root
    struct stat status = StatusOf(dir.PathOf("res.dat"));
    EXPECT_EQ(status.st_uid, kOtherUser);
    EXPECT_EQ(status.st_gid, kOtherGroup);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_TRUE(IsResults(dir.Read("res.dat")));

    // The owner's run, in a folder it may not write: the file is written in place.
    dir.Write("res.dat", kFormer);
    ExpectSuccess(RunProgramWithin(dir.Path(), kTimeLimit, kAsAnotherUser));
    EXPECT_TRUE(IsResults(dir.Read("res.dat")));

    // A file of root that another user may write, in a folder that user may
    // write: root stays the owner.
    ASSERT_EQ(::chown(dir.PathOf("res.dat").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(dir.PathOf("res.dat").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    dir.Write("res.dat", kFormer);
    ExpectSuccess(RunProgramWithin(dir.Path(), kTimeLimit, kAsAnotherUser));
    status = StatusOf(dir.PathOf("res.dat"));
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    EXPECT_TRUE(IsResults(dir.Read("res.dat")));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"VELDRIMPAR.xml", "res.dat"}));
}

// Names the system accepts are written, up to the longest one: a new file
// and a former one, with no temporary file left.
TEST(ResultsReplacement, LongestNamesAreWritten) {
    for (const std::size_t length : {245u, 250u, 255u}) {
        for (const bool former : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (former ? " bytes, former results" : " bytes, new file"));
            ScratchDir dir;
            const std::string name = std::string(length - 4, 'r') + ".dat";
            if (former) dir.Write(name, kFormer);
            dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale(name)));
            ExpectSuccess(RunProgramWithin(dir.Path(), kTimeLimit));
            EXPECT_TRUE(IsResults(dir.Read(name)));
            EXPECT_EQ(dir.Names(), (std::vector<std::string>{"VELDRIMPAR.xml", name}));
        }
    }
}

// A symbolic link that another user placed in a shared sticky folder is not
// followed by a run as root where the system protects such links: the run
// ends with a report, and the file it points to stays as it was.
TEST(ResultsReplacement, LinkOfAnotherUserInASharedFolderIsNotFollowed) {
    ScratchDir dir;
    if (!CanRunAsAnotherUser(dir)) GTEST_SKIP() << "needs root and setpriv";
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int protectedLinks = 0;
    if (!(setting >> protectedLinks) || protectedLinks == 0) GTEST_SKIP() << "links are not protected here";
    dir.Write("res.dat", kFormer);
    fs::create_directory(dir.PathOf("shared"));
    ASSERT_EQ(::chmod(dir.PathOf("shared").c_str(), 01777), 0);
    const std::string plant = "setpriv --reuid=65534 --regid=65534 --clear-groups ln -s '" + dir.PathOf("res.dat") +
                              "' '" + dir.PathOf("shared/link.dat") + "'";
    ASSERT_EQ(std::system(plant.c_str()), 0);
    dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale("'shared/link.dat'")));
    const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit);
    EXPECT_TRUE(run.exited);
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.err.find("shared/link.dat\": Permission denied"), std::string::npos) << run.err;
    EXPECT_EQ(dir.Read("res.dat"), kFormer);
    EXPECT_TRUE(fs::is_symlink(dir.PathOf("shared/link.dat")));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"VELDRIMPAR.xml", "res.dat", "shared"}));
}

// A link of the run's own is written through by the system, as any program
// opens a file: it stays a link, and the file it points to stays that file.
TEST(ResultsReplacement, OwnLinkIsWrittenThrough) {
    ScratchDir dir;
    fs::create_directory(dir.PathOf("sub"));
    dir.Write("sub/res.dat", kFormer);
    const ino_t target = StatusOf(dir.PathOf("sub/res.dat")).st_ino;
    fs::create_symlink("sub/res.dat", dir.PathOf("link.dat"));
    fs::create_symlink("sub/new.dat", dir.PathOf("dangling.dat"));
    for (const char* name : {"link.dat", "dangling.dat"}) {
        SCOPED_TRACE(name);
        dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale(name)));
        ExpectSuccess(RunProgramWithin(dir.Path(), kTimeLimit));
        EXPECT_TRUE(fs::is_symlink(dir.PathOf(name)));
    }
    EXPECT_TRUE(IsResults(dir.Read("sub/res.dat")));
    EXPECT_EQ(StatusOf(dir.PathOf("sub/res.dat")).st_ino, target);
    EXPECT_TRUE(IsResults(dir.Read("sub/new.dat")));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"VELDRIMPAR.xml", "dangling.dat", "link.dat", "sub"}));
}

// Results beyond the file-size limit where no results stood: the run ends
// with a report and leaves no file, neither under a new name nor where a link
// leads to nothing yet.
TEST(ResultsReplacement, ResultsThatDoNotFitLeaveNoNewFile) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link to nothing yet" : "new name");
        ScratchDir dir;
        if (link) fs::create_symlink("target.dat", dir.PathOf("res.dat"));
        dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale("res.dat")));
        const std::vector<std::string> before = dir.Names();
        const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit, "ulimit -f 10 || exit 126");
        if (run.exitStatus == 126) GTEST_SKIP() << "no file-size limit: " << run.err;
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "boolsaxs: cannot write the results file \"res.dat\": File too large\n");
        EXPECT_EQ(dir.Names(), before);
    }
}

// On a disk with room for the new results but not beside the former ones,
// the results are written over the former ones, which hold that room; on a
// disk without room for the results at all, the former results are kept and
// the report says why. The disk is a small memory file system of the run's
// own, which needs root.
TEST(ResultsReplacement, NearlyFullDisk) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    // 96 KiB: 24 pages, where the results take 15.
    const std::string setup =
        "command -v unshare >/dev/null && unshare -m true || exit 126\n"
        "unshare -m sh -c 'mount -t tmpfs -o size=96k tmpfs disk || exit 126\n"
        "  for f in former.dat filler.dat; do if [ -f $f ]; then cp $f disk/$f; fi; done\n"
        "  if [ -f disk/former.dat ]; then mv disk/former.dat disk/res.dat; fi\n"
        "  \"$0\"; status=$?\n"
        "  ls -A disk >listing.txt; cat disk/res.dat >after.dat\n"
        "  exit $status' \"$0\"\n"
        "exit $?";
    const std::string former = std::string(ResultsSize(12) - 2, 'x') + "\r\n";
    struct Case {
        const char* name;
        std::string former;  // the former results, if any
        std::size_t filler;  // bytes of another file on the disk
        bool written;
    };
    const std::vector<Case> cases = {
        {"former results as large as the new ones", former, 0, true},
        {"no former results", "", 0, true},
        {"room for neither", "former results\r\n", 40 << 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directory(dir.PathOf("disk"));
        if (!c.former.empty()) dir.Write("former.dat", c.former);
        if (c.filler > 0) dir.Write("filler.dat", std::string(c.filler, 'f'));
        dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale("'disk/res.dat'")));
        const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit, setup);
        if (run.exitStatus == 126) GTEST_SKIP() << "no file system of the run's own: " << run.err;
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(dir.Read("listing.txt"), c.filler > 0 ? "filler.dat\nres.dat\n" : "res.dat\n");
        if (c.written) {
            ExpectSuccess(run);
            EXPECT_TRUE(IsResults(dir.Read("after.dat")));
        } else {
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.err, "boolsaxs: cannot write the results file \"disk/res.dat\": No space left on device "
                               "(the former results are kept)\n");
            EXPECT_EQ(dir.Read("after.dat"), c.former);
        }
    }
}

// A disk too full for the results, of a file system that keeps the blocks a
// failed reservation got (ext4, in a file of the run's own, mounted where
// only the run sees it): the former results keep the blocks they had, and
// the disk the room it had. Needs root, mkfs.ext4 and a loop device.
TEST(ResultsReplacement, TooFullDiskKeepsItsRoom) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const std::string setup =
        "command -v mkfs.ext4 >/dev/null && command -v fallocate >/dev/null && unshare -m true || exit 126\n"
        "truncate -s 4M disk.img && mkfs.ext4 -q -b 1024 -m 0 disk.img || exit 126\n"
        "unshare -m sh -c 'mount -o loop disk.img disk || exit 126\n"
        "  printf \"former results\\r\\n\" >disk/res.dat\n"
        "  fallocate -l $(( $(df -B1 --output=avail disk | tail -n 1) - 24576 )) disk/filler || exit 126\n"
        "  sync; stat -c %b disk/res.dat >blocks-before.txt; df -B1 --output=avail disk | tail -n 1 >room-before.txt\n"
        "  \"$0\"; status=$?\n"
        "  sync; stat -c %b disk/res.dat >blocks-after.txt; df -B1 --output=avail disk | tail -n 1 >room-after.txt\n"
        "  cat disk/res.dat >after.dat; ls -A disk >listing.txt\n"
        "  exit $status' \"$0\"\n"
        "exit $?";
    ScratchDir dir;
    fs::create_directory(dir.PathOf("disk"));
    dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale("'disk/res.dat'")));
    const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit, setup);
    if (run.exitStatus == 126) GTEST_SKIP() << "no ext4 file system of the run's own: " << run.err;
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "boolsaxs: cannot write the results file \"disk/res.dat\": No space left on device "
                       "(the former results are kept)\n");
    EXPECT_EQ(dir.Read("after.dat"), kFormer);
    EXPECT_EQ(dir.Read("listing.txt"), "filler\nlost+found\nres.dat\n");
    EXPECT_EQ(dir.Read("blocks-after.txt"), dir.Read("blocks-before.txt"));
    EXPECT_EQ(dir.Read("room-after.txt"), dir.Read("room-before.txt"));
}

// A file of another user in a shared sticky folder is opened as any program
// opens it, where the system may refuse it to root (its protection of such
// files): never replaced under its name, so it stays that file. The run's
// own file there is replaced.
TEST(ResultsReplacement, FileOfAnotherUserInASharedFolderIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    std::ifstream setting("/proc/sys/fs/protected_regular");
    int protectedFiles = 0;
    setting >> protectedFiles;
    ScratchDir dir;
    fs::create_directory(dir.PathOf("shared"));
    ASSERT_EQ(::chmod(dir.PathOf("shared").c_str(), 01777), 0);
    dir.Write("shared/res.dat", kFormer);
    ASSERT_EQ(::chown(dir.PathOf("shared/res.dat").c_str(), kOtherUser, kOtherGroup), 0);
    const ino_t former = StatusOf(dir.PathOf("shared/res.dat")).st_ino;
    dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale("'shared/res.dat'")));
    const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit);
    EXPECT_EQ(StatusOf(dir.PathOf("shared/res.dat")).st_ino, former);
    EXPECT_EQ(StatusOf(dir.PathOf("shared/res.dat")).st_uid, kOtherUser);
    if (protectedFiles == 0) {
        ExpectSuccess(run);
        EXPECT_TRUE(IsResults(dir.Read("shared/res.dat")));
    } else {
        EXPECT_TRUE(run.exited);
        EXPECT_NE(run.err.find("shared/res.dat\": Permission denied"), std::string::npos) << run.err;
        EXPECT_EQ(dir.Read("shared/res.dat"), kFormer);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.PathOf("shared")), fs::directory_iterator()), 1);

    ASSERT_EQ(::chown(dir.PathOf("shared/res.dat").c_str(), 0, 0), 0);
    ExpectSuccess(RunProgramWithin(dir.Path(), kTimeLimit));
    EXPECT_TRUE(IsResults(dir.Read("shared/res.dat")));
    EXPECT_NE(StatusOf(dir.PathOf("shared/res.dat")).st_ino, former);
}

// A results file mounted over another (as a container is given one, seen
// only by the run): written in place, so both names hold the results, and
// nothing is left beside it. Needs root.
TEST(ResultsReplacement, FileMountedOverAnotherIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const std::string setup =
        "command -v unshare >/dev/null && unshare -m true || exit 126\n"
        "unshare -m sh -c 'mount --bind outside.dat res.dat || exit 126\n"
        "  \"$0\"; status=$?\n"
        "  ls -A >listing.txt\n"
        "  exit $status' \"$0\"\n"
        "exit $?";
    ScratchDir dir;
    dir.Write("res.dat", kFormer);
    dir.Write("outside.dat", kFormer);
    dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale("res.dat")));
    const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit, setup);
    if (run.exitStatus == 126) GTEST_SKIP() << "no mounts of the run's own: " << run.err;
    ExpectSuccess(run);
    EXPECT_TRUE(IsResults(dir.Read("outside.dat")));
    EXPECT_EQ(dir.Read("listing.txt"), "VELDRIMPAR.xml\nlisting.txt\noutside.dat\nres.dat\n");
}

// The names in a folder that start with a dot: the temporary files.
std::vector<std::string> HiddenNames(const ScratchDir& dir) {
    std::vector<std::string> names = dir.Names();
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n[0] != '.'; }),
                names.end());
    return names;
}

// A run ended by SIGTERM, SIGINT or SIGHUP while it writes its results
// leaves the former results and no temporary file, and ends on that signal.
TEST(ResultsReplacement, SignalWhileWritingLeavesNoTemporaryFile) {
    // About 60 MB of results: the writing takes far longer than the test
    // needs to see the temporary file and stop the run.
    constexpr int nFFT = 22;
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir;
        dir.Write("res.dat", kFormer);
        dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale("res.dat", nFFT)));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (const int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
            if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
            ::alarm(kTimeLimit);
            if (::chdir(dir.Path().c_str()) == 0) ::execl(BOOLSAXS_BINARY, BOOLSAXS_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait for the temporary file, stop the run, signal it, let it go on.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimit);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < give_up) {
            writing = !HiddenNames(dir).empty();
            if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (::waitpid(child, nullptr, WNOHANG) != 0) break;
        }
        ::kill(child, SIGSTOP);
        const bool stillWriting = !HiddenNames(dir).empty();
        ::kill(child, signal_number);
        ::kill(child, SIGCONT);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(writing && stillWriting) << "the run was not stopped while it wrote its results";
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, signal_number);
        EXPECT_EQ(dir.Read("res.dat"), kFormer);
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"VELDRIMPAR.xml", "res.dat"}));
    }
}

}  // namespace
}  // namespace boolsaxs
