// tazreport history: the same tests for a SQLite file and, where TAZMET_HISTORY_DATABASES tells
// URLs with "%" in the place of a number, for databases of a server, each of which is used once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "report/history.h"
#include "reportkit.h"
#include "testpaths.h"

using report::History;
using namespace reportkit;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

namespace {

std::string database(const TempFolder& folder) {
  static int count = 0;
  const char* const servers = std::getenv("TAZMET_HISTORY_DATABASES");
  if (servers == nullptr) return folder.file("a history.sqlite");
  std::string url = servers;
  return url.replace(url.find('%'), 1, std::to_string(count++));
}

// A run of the day with two rows.
std::string runOf(int day, double first, double second, const std::string& computer = "box") {
  const std::string date = "2026-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
  const std::string context = replaced(kContext, "2026-11-22T08", date + "T08");
  return replaced(context, "\"computer\":\"box\"", "\"computer\":\"" + computer + '"') +
         row("fnFirst", "64x64", first) + row("fnSecond", "64x64", second, "ACCURWRN") +
         row("fnBad", "8x8", 0, "FUNCFAIL") + kEnd;
}

Outcome history(const std::string& place, std::vector<std::string> words) {
  words.insert(words.begin(), "history");
  words.insert(words.end(), {"--database", place});
  return reportkit::run(words, 200);
}

}  // namespace

TEST(History, CountsTheSameRunOnce) {
  const TempFolder folder;
  const std::string place = database(folder);
  const std::string file = folder.write("1", runOf(1, 1, 2));
  EXPECT_THAT(history(place, {"add", file, "--label", "r1"}).out, HasSubstr("3 rows: added"));
  EXPECT_THAT(history(place, {"add", file}).out, HasSubstr("there already"));
  // The same run, gone on with: it has a row more.
  const std::string more = folder.write("2", runOf(1, 1, 2) + row("fnLate", "8x8", 4));
  EXPECT_THAT(history(place, {"add", more}).out, HasSubstr("takes the place"));
  EXPECT_THAT(history(place, {"add", file}).out, HasSubstr("there already"));
  const Outcome listed = history(place, {"list", "--format", "csv"});
  EXPECT_EQ(
      "Run,Started,Label,Computer,Processor,Code path,Kind,Rows\n"
      "1,2026-01-01T08:00:00Z,r1,box,Test CPU,AVX2,1,4\n",
      listed.out);
  const Outcome shown = history(place, {"show", "late", "8x8", "--format", "csv"});
  EXPECT_THAT(shown.out, HasSubstr("#1 2026-01-01T08:00:00Z r1,4,OK,"));
  EXPECT_EQ(2, history(place, {"show", "nothing"}).code);
}

TEST(History, FindsTheStepAndTheLastGoodRun) {
  const TempFolder folder;
  const std::string place = database(folder);
  std::vector<std::string> files{"add"};
  for (int day = 1; day <= 20; ++day) {
    const double wave = 1 + 0.003 * ((day * 7) % 5 - 2);
    // Another machine has its own level, which is no step; its runs lie between.
    files.push_back(
        folder.write(std::to_string(day), runOf(day, (day > 12 ? 2.2 : 2) * wave, 3 * wave)));
    files.push_back(
        folder.write("other" + std::to_string(day), runOf(day, 8 * wave, 9 * wave, "other")));
  }
  ASSERT_EQ(0, history(place, files).code);
  const Outcome steps = history(place, {"steps", "--format", "csv"});
  EXPECT_EQ(1, steps.code) << steps.err;
  EXPECT_THAT(steps.out, HasSubstr("fnFirst ImageSize=64x64"));
  EXPECT_THAT(steps.out, HasSubstr("2026-01-13T08:00:00Z"));
  EXPECT_THAT(steps.out, ContainsRegex("[+](9[.][5-9]|10[.][0-5]) %,[0-9.]+e-05"));
  EXPECT_THAT(steps.out, Not(HasSubstr("fnSecond")));
  const Outcome text = history(place, {"steps"});
  EXPECT_THAT(text.out, HasSubstr("4 rows, 1 with a step of at least 2 %."));
  EXPECT_THAT(text.out, HasSubstr("Last good run on box: #23 2026-01-12T08:00:00Z"));
  EXPECT_EQ(0, history(place, {"steps", "Second"}).code);
  EXPECT_EQ(0, history(place, {"steps", "--gate", "20"}).code);
  const Outcome shown = history(place, {"show", "first"});
  EXPECT_THAT(shown.out, ContainsRegex("#25 2026-01-13T08:00:00Z  +2[.].. +OK +[+]"));
  EXPECT_THAT(shown.out, HasSubstr("box, AVX2"));
}

TEST(History, BringsOlderSchemasUpToDate) {
  const TempFolder folder;
  const std::string place = database(folder);
  { const History old(place, true, 1); }
  EXPECT_EQ(0, history(place, {"list"}).code);
  EXPECT_EQ(0, history(place, {"add", folder.write("1", runOf(1, 1, 2)), "--label", "new"}).code);
  EXPECT_THAT(history(place, {"list"}).out, HasSubstr("new"));
  History again(place);
  ASSERT_EQ(1u, again.runs().size());
  EXPECT_EQ(2u, again.series(again.runs()).size());
}

// Programs that add different runs at once, some of them the same: all are there, once.
TEST(History, LosesNothingOfTwoWriters) {
  constexpr int kWriters = 3;
  constexpr int kRuns = 12;
  const TempFolder folder;
  const std::string place = database(folder);
  for (int day = 1; day <= kRuns; ++day) folder.write(std::to_string(day), runOf(day, day, 2));
  for (int writer = 0; writer < kWriters; ++writer) {
    if (fork() != 0) continue;
    int code = 0;
    for (int i = 0; i < kRuns && code == 0; ++i) {
      const int day = (i * (writer + 1) + writer) % kRuns + 1;
      const std::string program = std::string(TAZMET_BIN_DIR) + "/tazreport";
      code = std::system(("'" + program + "' history add '" + folder.file(std::to_string(day)) +
                          "' --database '" + place + "' >/dev/null")
                             .c_str());
    }
    _exit(code == 0 ? 0 : 1);
  }
  for (int writer = 0; writer < kWriters; ++writer) {
    int status = 0;
    wait(&status);
    EXPECT_EQ(0, status);
  }
  History all(place);
  const auto runs = all.runs();
  EXPECT_EQ(static_cast<std::size_t>(kRuns), runs.size());
  for (const auto& run : runs) EXPECT_EQ(3, run.rows);
  for (const auto& series : all.series(runs)) {
    EXPECT_EQ(static_cast<std::size_t>(kRuns), series.points.size()) << series.function;
  }
}

// Each knows the rows that the other one has added since.
TEST(History, TwoThatAreOpenShareTheirRows) {
  const TempFolder folder;
  const std::string place = database(folder);
  History one(place);
  History two(place);
  constexpr int kDays = 6;
  for (int day = 1; day <= kDays; ++day) {
    const std::string name = "fnOf" + std::to_string((day + 1) / 2);  // two days have a new row
    const auto runs = report::readRuns("F", runOf(day, day, 2) + row(name, "8x8", day), {});
    (day % 2 == 0 ? one : two).add(runs.at(0), "");
  }
  History all(place);
  const auto series = all.series(all.runs());
  ASSERT_EQ(5u, series.size());
  for (const auto& row : series) {
    const bool always = row.function == "fnFirst" || row.function == "fnSecond";
    EXPECT_EQ(always ? 6u : 2u, row.points.size()) << row.function;
  }
}

TEST(History, TellsWhatIsWrongInALine) {
  const TempFolder folder;
  const std::string good = folder.write("good", runOf(1, 1, 2));
  const std::string foreign = folder.write("foreign", std::string(5000, 'x'));
  const std::string table = folder.write(
      "table",
      "CPU,x; 2.6 GHz; Max cache size 1024 K\nComputer,box\nStart,Sun Nov 22 08:00:00 2026\n"
      "fn,u8,C1,Timing,64x64,1.0,px,nLps=4,OK\n");
  const std::string place = folder.file("new.sqlite");
  const std::string empty = folder.write("empty", "");
  const struct {
    std::vector<std::string> words;
    const char* reason;
  } cases[] = {
      {{"list", "--database", place}, "there is no such history"},
      {{"list", "--database", foreign}, "foreign: is no history: not a database of SQLite\n"},
      {{"add", good, "--database", good}, "good: is no history: not a database of SQLite\n"},
      {{"list", "--database", empty}, "empty: is empty\n"},
      {{"list", "--database", folder.file("")}, ": Is a directory\n"},
      {{"add", good, "--database", "/dev/null"}, "/dev/null: is no file\n"},
      {{"add", good, "--database", folder.file("no/folder/h")}, "no/folder/h: "},
      {{"add", foreign, "--database", place}, "foreign: "},
      {{"add", table, "--database", place}, "table: "},
      {{"add", "--database", place}, "files are missing"},
      {{"drop", "--database", place}, "there is no drop"},
      {{"list", "--database", "postgresql://a:secret@/x?host=/nowhere"}, "postgresql:///x"},
      {{"list", "--database", "postgresql://a%zz/x"}, "no URL"},
      {{"list", "--database", "postgresql://a/x?b\n=c"}, "a blank or quote in it"},
      {{"list", "--database", "postgresql://a:secret%zz@host/x"}, "postgresql://host/x: no URL"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "history");
    const Outcome outcome = reportkit::run(words);
    EXPECT_EQ(2, outcome.code) << c.reason;
    EXPECT_THAT(outcome.err, HasSubstr(c.reason));
    EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
    EXPECT_THAT(outcome.err, Not(HasSubstr("secret")));
  }
  EXPECT_EQ("", folder.read("new.sqlite"));
  EXPECT_EQ("", folder.read("empty"));
  // A file may be there before its database is, as from mktemp.
  EXPECT_EQ(0, reportkit::run({"history", "add", good, "--database", empty}).code);
  EXPECT_EQ("dbname=x user=me password=p host=h port=5 sslmode=require",
            report::postgresOptions("postgresql://me:p@h:5/x?sslmode=require"));
}
