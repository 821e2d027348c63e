// printhost as a user runs it: exit statuses, one-line errors, no partial output, the stream and
// the preview it writes, standard input and output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "cli_support.h"
#include "host/picture/read_picture.h"
#include "tests/support/scratch_dir.h"

namespace {

using e2e::Cli;
using e2e::Outcome;
using e2e::slurp;
namespace fs = std::filesystem;

// One refused command line. `arguments` passes through a shell in run(), so a row can give an
// empty argument as '' or no argument at all; `message_part` need only occur somewhere in the
// error.
struct BadCall {
  const char* name;
  std::string arguments;  // OUT stands for the output path in the test's directory
  const char* message_part;
};

TEST_F(Cli, BadInputIsRefusedWithStatusTwoAndNoOutput) {
  {
    // The inner block closes the file, so its bytes are on disk before the first command reads it.
    // They open with the eight-byte PNG signature, so the file passes for a PNG at first sight and
    // fails further in. The first byte, 0x89, is also the one the preview row below expects to be
    // refused at byte 0.
    std::ofstream corrupt(in_dir("corrupt.png"), std::ios::binary);
    corrupt << "\x89PNG\r\n\x1a\n but not really";
  }
  const std::string out = in_dir("out.prn");
  // The sizes and positions sit just past a limit. A picture 1000 dots wide at x 441 ends at 1441
  // on a 1440-dot page, so the widest that fits there is 1440 - 441 = 999. 1350x1800 equals the
  // page and is still refused, because the module needs one more line, which leaves 1799.
  const std::vector<BadCall> calls = {
      {"missing picture", "print drv_jx730 " + in_dir("none.png") + " -o " + out, "No such file"},
      {"corrupt picture", "print drv_jx730 " + in_dir("corrupt.png") + " -o " + out, "PNG"},
      {"unknown module", "print drv_nonesuch " + chart + " -o " + out, "unknown module drv_nonesuch"},
      {"contrast out of range", "print drv_jx730 " + chart + " --contrast 100 -o " + out, "0..99"},
      {"dither index out of count", "print drv_jx730 " + chart + " --dither 2 -o " + out, "no such entry"},
      {"colour nobody offers", "print drv_jx730 " + chart + " --color purple -o " + out, "no such entry"},
      {"setting not published", "print drv_jx730 " + chart + " --setting 1 -o " + out, "does not offer"},
      {"size larger than the page", "print drv_jx730 " + chart + " --size 1351x100 -o " + out,
       "larger than the page (1350x1800 dots); the largest size that fits is 1350x1799"},
      {"size with no room for the module's extra line", "print drv_jx730 " + chart + " --size 1350x1800 -o " + out,
       "drv_jx730 would print past the 1350x1800-dot page; the largest size that fits is 1350x1799"},
      {"size that is no size", "print drv_jx730 " + chart + " --size big -o " + out, "WIDTHxHEIGHT"},
      {"position off the page", "print drv_paintjet " + chart + " --size 1000x1000 --position 441,0 -o " + out,
       "runs off the page (1440x1710 dots); the largest that fits there is 999x1709"},
      {"position past the end of int", "print drv_paintjet " + chart + " --size 100x100 --position 2147483647,0 -o " + out,
       "drv_paintjet takes positions from 0 to 32767"},
      {"position beyond four digits", "print drv_sep300_ascii " + chart + " --size 100x100 --position 10000,0 -o " + out,
       "drv_sep300_ascii takes positions from 0 to 9999"},
      {"negative position", "print drv_sep300_ascii " + chart + " --position=-5,0 -o " + out, "drv_sep300_ascii takes positions from 0 to 9999"},
      {"bits out of range", "print drv_jx730 " + chart + " --bits 9 -o " + out, "1 to 8"},
      {"output not writable", "print drv_jx730 " + chart + " -o " + in_dir("no/such/dir/out.prn"), "cannot write"},
      {"output that fills up", "print drv_jx730 " + chart + " -o /dev/full", "cannot write /dev/full: No space left"},
      {"parallel port that is not there", "print drv_jx730 " + chart + " -o /dev/parport9", "cannot open /dev/parport9"},
      {"module without a line buffer", "print drv_null " + chart + " -o " + out, "no line buffer"},
      {"unknown flag", "print drv_jx730 " + chart + " --sharpen -o " + out, "sharpen"},
      {"misspelt option with a value", "print drv_jx730 " + chart + " --colour full -o " + out,
       "unknown option --colour for print (print --help lists the options)"},
      {"misspelt option before the module", "print --colour full drv_jx730 " + chart + " -o " + out,
       "unknown option --colour for print"},
      {"argument past the picture", "print drv_jx730 " + chart + " extra -o " + out, "unexpected argument extra for print"},
      {"contrast that is no number", "print drv_jx730 " + chart + " --contrast abc -o " + out, "--contrast abc: give a whole number"},
      {"bits that are no whole number", "print drv_jx730 " + chart + " --bits 1.5 -o " + out, "--bits 1.5: give a whole number"},
      {"no command", "", "give a command: one of list, describe, print, preview"},
      {"option before any command", "--colour full", "unknown option --colour: give a command first"},
      {"output over its picture", "print drv_jx730 " + in_dir("corrupt.png") + " -o " + in_dir("corrupt.png"),
       "it is the picture being read"},
      {"preview over its stream", "preview " + in_dir("corrupt.png") + " --module drv_jx730 -o " + in_dir("corrupt.png"),
       "it is the stream being read"},
      {"output a system file refuses", "print drv_jx730 " + chart + " -o /proc/version", "/proc/version: the file is read-only"},
      {"output path that is empty", "print drv_jx730 " + chart + " -o ''", "the output path is empty"},
      {"command nobody knows", "bogus " + chart, "unknown command bogus: give one of list, describe, print, preview"},
      {"preview of a stream the printer cannot read", "preview " + in_dir("corrupt.png") + " --module drv_jx730 -o " + out,
       "protocol error at byte 0: byte 0x89"},
      {"preview of an empty stream", "preview /dev/null --module drv_jx730 -o " + out, "the stream is empty"},
      {"preview of a missing stream", "preview " + in_dir("none.prn") + " --module drv_jx730 -o " + in_dir("p.png"),
       "No such file"},
  };
  // The rows share one directory, so a file left by one row also fails the rows after it. The
  // checks are EXPECTs, so a failing row does not hide the rest.
  for (const BadCall& call : calls) {
    const Outcome r = run(call.arguments);
    EXPECT_EQ(r.status, 2) << call.name << ": " << r.err;
    EXPECT_NE(r.err.find(call.message_part), std::string::npos) << call.name << ": " << r.err;
    // Exactly one newline: the error is a single finished line, with no usage text or second
    // message after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << call.name << ": " << r.err;
    // run() has already removed its own stdout and stderr captures, so the listing shows only what
    // the test and printhost left. A temporary output file would show up here too.
    EXPECT_EQ(files(), std::vector<std::string>{"corrupt.png"}) << call.name;
  }
}

TEST_F(Cli, PrintsThenPreviewsThePage) {
  const std::string stream = in_dir("chart.prn");
  // The single quotes are for the shell in run(): without them the colour name would split into
  // three arguments. The name differs in case from the "Black and white output " that this module
  // publishes.
  const Outcome printed = run("print drv_jx730 " + chart + " -o " + stream + " --color 'black AND white' --dither 0");
  ASSERT_EQ(printed.status, 0) << printed.err;
  // A floor, not an exact size: it catches a stream that holds little more than its commands
  // without tying the test to the module's exact bytes.
  EXPECT_GT(fs::file_size(stream), 100000u);

  // No -o here: the preview names its own file after the stream and puts it beside it, chart.prn
  // giving chart.preview.png.
  const Outcome previewed = run("preview " + stream + " --module drv_jx730 --quiet");
  ASSERT_EQ(previewed.status, 0) << previewed.err;
  EXPECT_EQ(previewed.err, "");
  // The preview has the size of the whole 1350x1800 page, whatever the size of the picture printed
  // on it.
  const host::Picture page = host::read_picture(in_dir("chart.preview.png"));
  EXPECT_EQ(page.width(), 1350);
  EXPECT_EQ(page.height(), 1800);
}

// The closing summary claims only what the host did: the size it sent, the position it passed,
// and, from what the module publishes, that the module places the picture itself. The note that
// the host passes the corner comes only where the module prints at the position it is given.
TEST_F(Cli, TheSummaryClaimsOnlyWhatTheHostPassed) {
  const struct {
    const char* module;
    const char* flags;
    const char* summary;
    // True when standard error must also carry the note about the corner; false means the note
    // must be absent, not merely optional.
    bool notes_the_corner;
  } cases[] = {
      {"drv_jx730", "--size 100x100 --position 10,20", "100 x 100 dots sent, --position 10,20 passed, but drv_jx730 places the picture itself, 1 pass", false},
      {"drv_jx730", "--size 100x100", "100 x 100 dots sent, drv_jx730 places the picture itself, 1 pass", false},
      {"drv_paintjet", "--size 100x100 --position 10,20", "100 x 100 dots sent, position 10,20 passed, 1 pass", false},
      {"drv_paintjet", "--size 100x100", "100 x 100 dots sent, placed where drv_paintjet chooses, 1 pass", false},
      // Publishes no position and centres the picture itself: the corner passed is not worth a note.
      {"drv_sep300_4paper", "--size 100x100", "100 x 100 dots sent, drv_sep300_4paper places the picture itself, 3 passes", false},
      {"drv_tek4693", "--size 100x100", "100 x 100 dots sent, drv_tek4693 places the picture itself, 1 pass", false},
      // Publishes no position of its own and prints where the block says: the host passes the
      // corner and says so.
      {"drv_sep300_ascii", "--size 100x100", "100 x 100 dots sent, position 0,0 passed, 4 passes", true},
  };
  for (const auto& c : cases) {
    // The fixture only makes sure of drv_jx730, so the other modules are checked one by one.
    // `continue` drops just this row, where GTEST_SKIP would end the whole test.
    if (!e2e::module_built(c.module)) continue;
    // Every row writes the same s.prn over the one before. The command leaves out --quiet because
    // the summary is read from standard error.
    const Outcome r = run(std::string("print ") + c.module + " " + chart + " " + c.flags + " -o " + in_dir("s.prn"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.summary), std::string::npos) << c.module << " " << c.flags << ": " << r.err;
    // Compares two booleans, so a missing note and an unwanted one both fail.
    EXPECT_EQ(r.err.find("publishes no position of its own") != std::string::npos, c.notes_the_corner)
        << c.module << " " << c.flags << ": " << r.err;
  }
}

// A stream the printer reads in full but that the paper cannot show in full is still a page: the
// preview is written, the warning given, and the status is 0. Characters before the job take no
// place on paper that keeps no font.
TEST_F(Cli, APreviewThatOnlyWarnsIsStillWritten) {
  const std::string stream = in_dir("chart.prn"), lettered = in_dir("lettered.prn");
  // An ASSERT, because the lettered stream is built from this file: after a failed print it would
  // hold the five letters and no job.
  ASSERT_EQ(run("print drv_dotmatrix " + chart + " -q -o " + stream).status, 0);
  {
    std::ofstream both(lettered, std::ios::binary);
    // The letters stand directly before the job's first byte, with no line feed or reset between
    // them.
    both << "Chart" << slurp(stream);
  }
  const Outcome previewed = run("preview " + lettered + " --module drv_dotmatrix -o " + in_dir("lettered.png"));
  EXPECT_EQ(previewed.status, 0) << previewed.err;
  EXPECT_NE(previewed.err.find("characters print as blank space"), std::string::npos) << previewed.err;
  // 720 lines is the height of the paper. Had the letters taken up lines of their own, the page
  // would be taller.
  EXPECT_EQ(host::read_picture(in_dir("lettered.png")).height(), 720);
}

// Two jobs one after the other are two pages, not one page grown to take both.
TEST_F(Cli, AStreamOfTwoJobsPreviewsAsTwoPages) {
  const std::string stream = in_dir("chart.prn"), twice = in_dir("twice.prn");
  ASSERT_EQ(run("print drv_jx730 " + chart + " -q -o " + stream).status, 0);
  {
    std::ofstream both(twice, std::ios::binary);
    // The second job follows the first byte for byte with no separator, so the page break has to
    // come from the jobs themselves.
    both << slurp(stream) << slurp(stream);
  }
  const Outcome previewed = run("preview " + twice + " --module drv_jx730 -o " + in_dir("twice.png"));
  EXPECT_EQ(previewed.status, 0) << previewed.err;
  EXPECT_EQ(previewed.err.find("past the end of the paper"), std::string::npos) << previewed.err;
  // With more than one page the number goes before the extension, twice.png becoming twice-1.png
  // and twice-2.png, and the plain name is not written.
  EXPECT_FALSE(fs::exists(in_dir("twice.png")));
  for (const char* name : {"twice-1.png", "twice-2.png"}) {
    ASSERT_TRUE(fs::exists(in_dir(name))) << name << ": " << previewed.err;
    // Each page keeps the height of one sheet; a page grown to take both jobs would be taller than
    // 1800.
    EXPECT_EQ(host::read_picture(in_dir(name)).height(), 1800) << name;
  }
}

// The page-header printer takes the position from the block: the host passes the left top corner
// unless told otherwise, says so, and the preview puts the picture where the header says.
TEST_F(Cli, APositionGoesIntoThePageHeader) {
  const std::string corner = in_dir("corner.prn"), placed = in_dir("placed.prn");
  const Outcome at_corner = run("print drv_sep300_ascii " + chart + " --size 300x200 -o " + corner);
  ASSERT_EQ(at_corner.status, 0) << at_corner.err;
  EXPECT_NE(at_corner.err.find("drv_sep300_ascii publishes no position of its own: the host passes x 0, y 0"),
            std::string::npos)
      << at_corner.err;
  const Outcome described = run("describe drv_sep300_ascii");
  // The limit of 9999 is the largest number that fits the four digits the page header gives to
  // each position.
  EXPECT_NE(described.out.find("positions sent: 0 to 9999\n"), std::string::npos) << described.out;
  // Nine bytes of commands come first, then y and x in four digits each, the width in bytes in
  // three and the height in four: 9 + 4 + 4 + 3 + 4 = 24. A width of 300 dots needs 300 / 8 = 37.5
  // bytes, rounded up to 038; the height is 0200.
  EXPECT_EQ(slurp(corner).substr(0, 24), "\x1BZ\x1BN01\x1BI1" "0000" "0000" "038" "0200");

  const Outcome at_place = run("print drv_sep300_ascii " + chart + " --size 300x200 --position 100,50 -o " + placed);
  ASSERT_EQ(at_place.status, 0) << at_place.err;
  // A position given by the user silences the note checked above, whose text contains "no
  // position".
  EXPECT_EQ(at_place.err.find("no position"), std::string::npos) << at_place.err;
  // Offset 9 is just past the commands. The option takes x,y but the header holds y first, so
  // 100,50 becomes "0050" then "0100".
  EXPECT_EQ(slurp(placed).substr(9, 8), "0050" "0100");

  ASSERT_EQ(run("preview " + placed + " --module drv_sep300_ascii --quiet").status, 0);
  const host::Picture page = host::read_picture(in_dir("placed.preview.png"));
  // Both start just outside the page, so a blank preview leaves them there and fails the checks
  // below.
  int left = page.width(), top = page.height();
  // A pixel counts as dark when its three samples average below 64. `left` and `top` are separate
  // minima and may come from different pixels, so the exact results rely on the chart having dark
  // pixels in both its first column and its first row once scaled to 300x200.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.sample(x, y, 0) + page.sample(x, y, 1) + page.sample(x, y, 2) < 3 * 64) left = std::min(left, x), top = std::min(top, y);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(top, 50);
}

TEST_F(Cli, StandardInputAndOutputCarryPictureAndStream) {
  const std::string file_stream = in_dir("from_file.prn");
  ASSERT_EQ(run("print drv_jx730 " + chart + " --quiet -o " + file_stream).status, 0);
  // The first - reads the picture from standard input, which run() redirects from the chart; -o -
  // sends the stream to standard output, which run() captures.
  const Outcome piped = run("print drv_jx730 - -o - --quiet", chart);
  ASSERT_EQ(piped.status, 0) << piped.err;
  // EXPECT_TRUE on the comparison, because EXPECT_EQ would dump both binary streams into the log
  // when they differ.
  EXPECT_TRUE(piped.out == slurp(file_stream)) << "the piped stream differs from the file";
}

TEST_F(Cli, ListAndDescribe) {
  const Outcome list = run("list");
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("drv_jx730"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("drv_null"), std::string::npos) << list.out;

  const Outcome described = run("describe drv_jx730 --json");
  ASSERT_EQ(described.status, 0) << described.err;
  // parse() throws on anything but one complete JSON document, so this also shows that standard
  // output carries no other text.
  const auto json = nlohmann::json::parse(described.out);
  EXPECT_EQ(json["page_width"], 1350);
  // The number stays as the module gives it, with position_default beside it to say that it is not
  // an ordinary coordinate.
  EXPECT_EQ(json["x_position"], nlohmann::json({{"published", true}, {"value", -32000}, {"position_default", true}}));
  EXPECT_EQ(json["position_limit"], 32767) << "anything the block's words hold";
  const auto& colour = json["groups"]["color_options"];
  EXPECT_EQ(colour["use"], "offered");
  EXPECT_EQ(colour["entries"][1]["text"], "Black and white output ");  // trailing space as published
  // A group the module does not publish still appears, marked published: false, so readers need
  // not test for a missing key.
  EXPECT_EQ(json["groups"]["black_level"]["published"], false);
  std::vector<std::string> papers;
  for (const auto& entry : json["groups"]["paper_sizes"]["entries"]) papers.push_back(entry["text"]);
  EXPECT_EQ(papers, (std::vector<std::string>{"A size - 8.5x11 inches ", "B size - 11x17 inches ",
                                              "10 inch wide roll paper ", "15 inch wide roll paper "}));

  // --paper takes an index counted from 0: 1 picks the second entry above, the B size, and the
  // page dimensions change with it.
  const Outcome other_paper = run("describe drv_jx730 --json --paper 1");
  ASSERT_EQ(other_paper.status, 0) << other_paper.err;
  const auto b_size = nlohmann::json::parse(other_paper.out);
  EXPECT_EQ(b_size["page_width"], 1800);
  EXPECT_EQ(b_size["page_height"], 2880);
  EXPECT_EQ(b_size["groups"]["paper_sizes"]["selection"], 1);
  // Index 9 lies past the four papers listed, and is refused with the same status as other bad
  // input.
  EXPECT_EQ(run("describe drv_jx730 --paper 9").status, 2);

  const Outcome text = run("describe drv_jx730");
  ASSERT_EQ(text.status, 0) << text.err;
  // The text form puts quotes round the module's string, so its trailing space can be seen.
  EXPECT_NE(text.out.find("\"Printing image ... \""), std::string::npos) << text.out;
}

// Programs reading describe --json get the positions in one shape from every module, whether it
// publishes position_default, a number or nothing.
TEST_F(Cli, EveryModuleDescribesItsPositionsInOneShape) {
  const std::string all = DRIVER_MODULES;
  for (std::size_t at = 0; at < all.size();) {
    // After the last comma find() returns npos, which min() turns into the end of the string. For
    // "a,b" the first round takes "a" and sets `at` to 2; the second finds no comma, takes "b" and
    // sets `at` to 4, past the size of 3, which ends the loop.
    const std::size_t comma = std::min(all.find(',', at), all.size());
    const std::string module = all.substr(at, comma - at);
    at = comma + 1;
    const Outcome described = run("describe " + module + " --json");
    ASSERT_EQ(described.status, 0) << module << ": " << described.err;
    const auto json = nlohmann::json::parse(described.out);
    for (const char* field : {"x_position", "y_position"}) {
      const auto& p = json[field];
      // The size of 3 rules out extra fields, and the value must be an integer even for a module
      // that publishes no position.
      EXPECT_TRUE(p.is_object() && p.size() == 3 && p["published"].is_boolean() && p["value"].is_number_integer() &&
                  p["position_default"].is_boolean())
          << module << " " << field << ": " << p.dump();
    }
    EXPECT_TRUE(json["reads_position"].is_boolean()) << module;
  }
}

namespace picture_stream {

namespace fs = std::filesystem;

// printhost started with a pipe on its standard input, so the test decides when the picture comes.
struct Piped {
  // -1 here means that nothing was started, whether the pipe or the fork failed; callers check it
  // before using the process.
  pid_t pid = -1;
  int input = -1;
};

// Uses fork and execv, not the shell that run() goes through, so `pid` is printhost itself and a
// signal sent to it reaches the job directly. Standard error goes to `err`; standard output stays
// that of the test. The caller owns the returned descriptor and must close it and wait for the
// process.
Piped start_print(const std::vector<std::string>& arguments, const fs::path& err) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(ends[0], STDIN_FILENO);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(e, STDERR_FILENO);
    ::close(ends[1]);
    // execv wants a null-terminated array of non-const pointers but does not change the strings.
    // argv[0] is the program's own path.
    std::vector<char*> argv{const_cast<char*>(PRINTHOST_PROGRAM)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PRINTHOST_PROGRAM, argv.data());
    ::_exit(127);
  }
  ::close(ends[0]);
  // While this write end is open printhost sees no end of input, so a picture sent in part keeps
  // it waiting.
  return {pid, ends[1]};
}

// True once a file whose name starts with `prefix` shows in `dir` (within a few seconds).
bool appears(const fs::path& dir, const std::string& prefix) {
  // 500 rounds with a 10 ms sleep make about 5 seconds; the directory is read afresh each time.
  for (int i = 0; i < 500; ++i) {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
    ::usleep(10000);
  }
  return false;
}

// The parameter says whether the output file already exists when the job starts.
class PictureStream : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!e2e::module_built("drv_jx730")) GTEST_SKIP() << "drv_jx730 is not built";
    scratch_.emplace("printhost_stream");
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }
  std::optional<test_support::ScratchDir> scratch_;
  fs::path dir_;
};

// SIGTERM while the job waits for the rest of a piped picture: the job ends, the message names a
// termination, and the output file is not written, or left as it was when there was one.
TEST_P(PictureStream, SigtermAbandonsTheJobAndLeavesNoOutput) {
  const bool existing = GetParam();
  const fs::path out = dir_ / "out.prn", err = dir_ / "err.txt";
  // The temporary stream closes at the end of the statement, so the earlier content is on disk
  // before printhost starts.
  if (existing) std::ofstream(out) << "the stream of an earlier job";
  Piped child = start_print({"print", "drv_jx730", "-", "-o", out.string()}, err);
  // Must stop the test here: kill() with a pid of -1 would signal every process the user may
  // signal.
  ASSERT_GT(child.pid, 0);
  const std::string header = "P6\n600 800\n255\n";
  // 100 of the 800 rows the header promises: 180,000 of 1,440,000 bytes. The job has enough to
  // begin and then waits for the rest.
  const std::vector<char> rows(600 * 3 * 100, '\x80');
  ASSERT_EQ(::write(child.input, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  ASSERT_EQ(::write(child.input, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
  // The temporary file beside the output shows that the job is under way; a signal sent sooner
  // could arrive before there is any job to abandon.
  ASSERT_TRUE(appears(dir_, ".out.prn.")) << "the job did not start";
  ::kill(child.pid, SIGTERM);
  // The pipe is closed only after the wait. Closed earlier, it would give printhost an end of
  // input, and the job could end over a cut picture instead of the signal.
  int raw = 0;
  ::waitpid(child.pid, &raw, 0);
  ::close(child.input);
  const std::string message = slurp(err);
  // Tells a process that caught the signal and exited by itself from one the signal killed, which
  // could not have cleaned up or left a message.
  ASSERT_TRUE(WIFEXITED(raw)) << "killed by the signal: " << message;
  // Status 1 sets an abandoned job apart from refused input, which ends with 2.
  EXPECT_EQ(WEXITSTATUS(raw), 1) << message;
  EXPECT_NE(message.find("abandoned by a termination signal"), std::string::npos) << message;
  EXPECT_NE(message.find(existing ? "is left as it was" : "was not written"), std::string::npos) << message;
  // The error file lies in the same directory, so it goes before the listing; what remains is what
  // the job left, including any temporary file.
  fs::remove(err);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, existing ? std::vector<std::string>{"out.prn"} : std::vector<std::string>{});
  if (existing) {
    // The name alone would not show a file emptied or partly overwritten, so the content is
    // compared as well.
    EXPECT_EQ(slurp(out), "the stream of an earlier job");
  }
}

INSTANTIATE_TEST_SUITE_P(Output, PictureStream, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "over_a_file" : "new_file"; });

}  // namespace picture_stream

TEST_F(Cli, APictureCutHalfwayEndsTheJobWithStatusTwoAndNoOutput) {
  const std::string whole = slurp(chart);
  {
    std::ofstream cut(in_dir("cut.png"), std::ios::binary);
    // Multiplying before dividing keeps the integer result at six tenths of the size. The start of
    // the PNG survives, so the file is still recognised and fails only when its data run out.
    cut << whole.substr(0, whole.size() * 6 / 10);
  }
  const Outcome r = run("print drv_jx730 " + in_dir("cut.png") + " -o " + in_dir("out.prn") + " --quiet");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(in_dir("cut.png") + ": truncated PNG"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(files(), std::vector<std::string>{"cut.png"});
}

TEST_F(Cli, NothingButZerosIsNoPicture) {
  // /dev/zero never ends, so the refusal has to come from the first bytes; a reader that waited
  // for the end of the file would never return.
  const Outcome r = run("print drv_jx730 /dev/zero -o " + in_dir("out.prn"));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("/dev/zero: not a picture"), std::string::npos) << r.err;
  EXPECT_EQ(files(), std::vector<std::string>{});
}

}  // namespace

namespace {

// A flat grey PPM of the given size.
void write_ppm(const std::string& path, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  // The cast comes first so that the whole product is computed in size_t, not int. Each pixel
  // takes three bytes of 0x80, that is 128 of 255. The file is closed on return, ready for
  // printhost to read.
  out << "P6\n" << width << " " << height << "\n255\n" << std::string(static_cast<std::size_t>(width) * height * 3, '\x80');
}

struct FitCall {
  const char* name;
  std::string module;
  int width, height;
  // Joined to the command with nothing in between, so options that are not empty begin with a
  // space.
  std::string options;
  const char* said;     // what printhost says before the job
  std::string starts;   // how the stream starts: the picture the module got
};

TEST_F(Cli, PicturesAModuleCannotTakeAreFittedAndSaidSoBeforeTheJob) {
  // The byte strings are split where a hex digit follows an escape: "\x1B" "c1" is ESC and then
  // c1, while "\x1Bc1" would be read as one long escape. The second one ends in 400,300, the
  // fitted size, not the 800 x 600 of the source.
  const std::vector<FitCall> calls = {
      // The packet printer's line buffer holds 1024 pixels; the stream's header carries the width.
      {"wider than the packet printer's buffer", "drv_tek4693", 1100, 300, "",
       "resampling the picture from 1100 x 300 to 1024 x 300: wider than the module's line buffer (1024 samples)",
       std::string("\x05\x14\xD9\xC0\x90\x80", 6)},
      // Emit-then-test prints every source pixel at least once: a smaller print is fitted first.
      {"smaller than the picture on an enlarge-only module", "drv_contone_fs", 800, 600, " --size 400x300",
       "resampling the picture from 800 x 600 to 400 x 300: larger than the printed size, and the module only enlarges",
       std::string("\x1B" "c1\x1Cy0,2,8,1,1.\x1C" "e440,0,0.\x1Cv4.\x1C\\400,300,")},
  };
  for (const FitCall& c : calls) {
    if (!e2e::module_built(c.module)) continue;
    write_ppm(in_dir("picture.ppm"), c.width, c.height);
    const Outcome r = run("print " + c.module + " " + in_dir("picture.ppm") + c.options + " -o " + in_dir("out.prn"));
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    // Position 0, not just present: the notice must be the first thing on standard error, ahead of
    // anything the job reports.
    EXPECT_EQ(r.err.find(std::string("printhost: ") + c.said), 0u) << c.name << ": " << r.err;
    // Compares only the opening bytes, where the size the module was given shows. A stream shorter
    // than that yields a shorter string and fails.
    EXPECT_EQ(slurp(in_dir("out.prn")).substr(0, c.starts.size()), c.starts) << c.name;
  }
}

}  // namespace
