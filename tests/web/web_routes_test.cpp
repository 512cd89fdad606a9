// The board's web routes over real HTTP: each answers with its type, the
// lists show hostile names as text and follow the history file as it grows,
// and requests the server cannot take are refused with the right status.
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "common/curse_record.h"
#include "node/node_call_lock.h"
#include "tests/support/file_bytes.h"
#include "tests/web/web_fixture.h"
#include "web/web_assets.h"

namespace grimbo::testing {
namespace {

using nlohmann::json;

// Appends one whole curse record to the file at path. The ASSERT returns from this helper alone: a
// failed write marks the test failed, but the calling test runs on. Part is the number behind the
// curses list's rows; part 0 is counted there as Head.
void Append(const std::string& path, std::string_view victim, std::string_view curser, int part) {
  ASSERT_TRUE(testing::AppendRecord(path, MakeCurseRecord(victim, curser, part)));
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before the next request goes out. Binary mode and the string's own length
// keep NUL bytes, which the slot and USERDOES files need.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// GoogleTest builds a new fixture for each test, so every test has its own server and its own
// temporary directory, and nothing written by one is seen by another.
class WebRoutesTest : public WebFixture {
 protected:
  // The server runs before a test writes its files, so what a test writes must be picked up by a
  // running server.
  void SetUp() override { StartServer(); }
  std::string History() const { return dir_ / "GRIMBO.STF"; }
  // Fetches target and parses its body. A wrong status is recorded without stopping, as ASSERT
  // cannot be used in a function that returns a value; a body that is not JSON makes parse throw,
  // which fails the test.
  json Api(const std::string& target) {
    const auto response = Get(target);
    EXPECT_EQ(response.result_int(), 200) << target;
    return json::parse(response.body());
  }
};

TEST_F(WebRoutesTest, EveryRouteAnswersWithItsType) {
  struct Case {
    std::string target;
    unsigned status;
    std::string type;
  };
  // clang-format off
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/?x=1", 200, "text/html; charset=utf-8"},
      {"/play", 200, "text/html; charset=utf-8"},
      {"/play?ice=1", 200, "text/html; charset=utf-8"},
      {"/api/who", 200, "application/json"},
      {"/api/stats/victims", 200, "application/json"},
      {"/api/stats/cursers", 200, "application/json"},
      {"/api/stats/curses", 200, "application/json"},
      {"/assets/xterm.js", 200, "text/javascript; charset=utf-8"},
      {"/assets/xterm.css", 200, "text/css; charset=utf-8"},
      {"/assets/play.js", 200, "text/javascript; charset=utf-8"},
      {"/assets/grimbo.css", 200, "text/css; charset=utf-8"},
      {"/assets/grimbo-mono.ttf", 200, "font/ttf"},
      {"/api/stats/everyone", 404, "text/plain; charset=utf-8"},
      {"/assets/play.html", 404, "text/plain; charset=utf-8"},
      {"/assets/../../etc/passwd", 404, "text/plain; charset=utf-8"},
      {"/nowhere", 404, "text/plain; charset=utf-8"},
      {"/ws", 426, "text/plain; charset=utf-8"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Get opens a new connection for each case, so what a refusal does to its connection cannot
    // touch the next case.
    const auto response = Get(c.target);
    EXPECT_EQ(response.result_int(), c.status) << c.target;
    EXPECT_EQ(response[http::field::content_type], c.type) << c.target;
    // Checked on the 404 and 426 answers too, not just on the pages and assets.
    EXPECT_EQ(response["X-Content-Type-Options"], "nosniff") << c.target;
  }
}

TEST_F(WebRoutesTest, AssetsAreTheFilesTheyWereBuiltFrom) {
  // The program carries xterm.js as npm installed it, byte for byte.
  const std::string installed = WholeFile(std::string(GRIMBO_SOURCE_DIR) +
                                          "/web/client/node_modules/@xterm/xterm/lib/xterm.js");
  // Guards the comparison below: against an empty installed file, an empty answer would match.
  ASSERT_GT(installed.size(), 100000u);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files in full on a mismatch.
  EXPECT_TRUE(Get("/assets/xterm.js").body() == installed);
  const std::string font = WholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  EXPECT_TRUE(Get("/assets/grimbo-mono.ttf").body() == font);
  // The play page names the board as text and loads the built-in terminal.
  const std::string play = Get("/play").body();
  // The fixture names the board "Grimbo <Test> BBS", so this heading also shows that the name is
  // escaped on its way into the page.
  EXPECT_NE(play.find("<h1>Grimbo &lt;Test&gt; BBS</h1>"), std::string::npos);
  EXPECT_NE(play.find("<script src=\"/assets/xterm.js\">"), std::string::npos);
  EXPECT_EQ(play.find("{{BOARD}}"), std::string::npos);
}

TEST_F(WebRoutesTest, RequestsTheServerCannotTakeAreRefused) {
  auto post = Request({http::verb::post, "/", 11, "x=1"});
  EXPECT_EQ(post.result_int(), 405);
  EXPECT_EQ(post[http::field::allow], "GET");

  http::request<http::string_body> huge{http::verb::get, "/", 11};
  huge.set("X-Padding", std::string(20000, 'a'));
  // Request also expects the exchange to end without an error, so the refusal has to reach the
  // client as a readable response and not just as a dropped connection.
  EXPECT_EQ(Request(huge).result_int(), 431);

  http::request<http::string_body> body{http::verb::get, "/", 11};
  body.body() = std::string(4000, 'b');
  EXPECT_EQ(Request(body).result_int(), 413);
}

TEST_F(WebRoutesTest, HostileNamesShowAsTextAndAnonymousCursersAsAnonStr) {
  const std::string script = "<script>alert(1)</script>";
  // Four curses follow, two of them on the script name: 2 of 4 is the 50 percent expected below.
  // Their parts 0, 2, 1 and 5 all differ, so the curses list gets four rows.
  Append(History(), script, "Mallory", 0);
  Append(History(), script, "Mallory", 2);
  // Bytes in the history are CP437. The escape byte 0x1b has the left arrow as its glyph, U+2190,
  // and 0x82 in the next name is e acute, U+00E9; the lists must show them so.
  Append(History(), "Esc\x1b[2Jape", "Bob \"B\" & co", 1);
  Append(History(), "Caf\x82", "Alice", 5);
  // Written in lower case while the records say "Mallory": the match must ignore case.
  WriteFile(dir_ / "GRIMBO.ANO", "mallory\n");
  // The replacement name holds markup of its own, so it has to be escaped like a name from the
  // history.
  WriteFile(dir_ / "GRIMBO.INI", "AnonStr=Someone <anon>\n");

  const json victims = Api("/api/stats/victims");
  EXPECT_EQ(victims["list"], "victims");
  EXPECT_EQ(victims["title"], "Most hated people");
  EXPECT_EQ(victims["total"], 4);
  ASSERT_EQ(victims["rows"].size(), 3u);
  EXPECT_EQ(victims["rows"][0],
            (json{{"name", script}, {"count", 2}, {"percent", 50}, {"bar", 15}}));
  // The other two victims have one curse each. A set compares the names without depending on how
  // that tie is ordered.
  std::set<std::string> names;
  for (const json& row : victims["rows"]) names.insert(row["name"]);
  EXPECT_EQ(names, (std::set<std::string>{script, "Esc\u2190[2Jape", "Caf\u00e9"}));

  const json cursers = Api("/api/stats/cursers");
  EXPECT_EQ(cursers["rows"][0]["name"], "Someone <anon>");
  EXPECT_EQ(cursers["rows"][0]["count"], 2);
  const json curses = Api("/api/stats/curses");
  EXPECT_EQ(curses["rows"].size(), 4u);  // Head, Heart, Arm, Foot once each

  const std::string page = Get("/").body();
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  // The one script is the page's own.
  const std::string own = "<script src=\"/assets/board.js\" defer></script>";
  // Must be an ASSERT: were the tag not found, npos + 1 would wrap to 0 and the next search would
  // start at the top of the page.
  ASSERT_NE(page.find(own), std::string::npos);
  // No script tag follows the page's own, and the next check shows that none comes before it.
  EXPECT_EQ(page.find("<script", page.find(own) + 1), std::string::npos);
  EXPECT_EQ(page.find("<script"), page.find(own));
  EXPECT_NE(page.find("Esc\u2190[2Jape"), std::string::npos);
  EXPECT_NE(page.find("Caf\u00e9"), std::string::npos);
  EXPECT_NE(page.find("Bob &quot;B&quot; &amp; co"), std::string::npos);
  EXPECT_NE(page.find("Someone &lt;anon&gt;"), std::string::npos);
  EXPECT_EQ(page.find("Mallory"), std::string::npos);
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
  EXPECT_NE(page.find("<td class=\"count\">2</td><td class=\"percent\">50%</td>"),
            std::string::npos);
  // The checks on names above read parsed JSON; this one looks at the body as it was sent.
  for (const char* api : {"/api/stats/victims", "/api/stats/cursers", "/api/who"})
    EXPECT_EQ(Get(api).body().find('\x1b'), std::string::npos) << api;
}

TEST_F(WebRoutesTest, ListsFollowTheHistoryAsItGrows) {
  // No history file exists yet: that is an empty list with status 200, not an error.
  EXPECT_EQ(Api("/api/stats/victims"), (json{{"list", "victims"},
                                             {"title", "Most hated people"},
                                             {"total", 0},
                                             {"rows", json::array()}}));
  EXPECT_NE(Get("/").body().find("No curses yet."), std::string::npos);

  for (int i = 0; i < 3; ++i) Append(History(), "Bob", "Alice", i);
  EXPECT_EQ(Api("/api/stats/victims")["total"], 3);

  // A record still being appended is left for the next request.
  const std::string record = RecordBytes(MakeCurseRecord("Carol", "Alice", 0));
  // A record is 53 bytes, so the file now holds three whole ones and 20 bytes of a fourth, which
  // must not be counted.
  std::ofstream(History(), std::ios::binary | std::ios::app) << record.substr(0, 20);
  EXPECT_EQ(Api("/api/stats/victims")["total"], 3);
  // The other 33 bytes complete the record. It counts as Carol's only if the reader takes it up
  // again from its first byte, not from where the file ended at the last request.
  std::ofstream(History(), std::ios::binary | std::ios::app) << record.substr(20);
  const json grown = Api("/api/stats/victims");
  EXPECT_EQ(grown["total"], 4);
  EXPECT_EQ(grown["rows"][1]["name"], "Carol");
  // The parts so far are 0, 1, 2 and Carol's 0, so Head has 2 of 4.
  EXPECT_EQ(Api("/api/stats/curses")["rows"][0],
            (json{{"name", "Head"}, {"count", 2}, {"percent", 50}, {"bar", 15}}));

  // A history put in place of the old one is counted from its start.
  const std::string fresh = dir_ / "GRIMBO.NEW";
  Append(fresh, "Dave", "Eve", 3);
  // The new file is shorter than the old, one record against four. Reading on from the old
  // position would miss Dave, and keeping the old counts would give 5 instead of 1.
  std::filesystem::rename(fresh, History());
  const json replaced = Api("/api/stats/victims");
  EXPECT_EQ(replaced["total"], 1);
  EXPECT_EQ(replaced["rows"][0]["name"], "Dave");
  std::filesystem::remove(History());
  EXPECT_EQ(Api("/api/stats/cursers")["total"], 0);
}

TEST_F(WebRoutesTest, AKeptPageIsAnswered304UntilWhatItShowsChanges) {
  Append(History(), "Bob", "Mallory", 0);
  // Returns a copy, since the header's text lives in the local response. A response without an
  // ETag gives an empty string.
  auto tag_of = [&](const std::string& target) {
    const auto response = Get(target);
    EXPECT_EQ(response.result_int(), 200) << target;
    return std::string(response[http::field::etag]);
  };
  // Asks again as a browser holding a kept copy would. A 304 must come without a body, as the
  // client shows the copy it has.
  auto status_with = [&](const std::string& target, const std::string& if_none_match) {
    http::request<http::string_body> request{http::verb::get, target, 11};
    request.set(http::field::if_none_match, if_none_match);
    const auto response = Request(request);
    if (response.result_int() == 304) {
      EXPECT_TRUE(response.body().empty()) << target;
    }
    return response.result_int();
  };
  for (const std::string target : {"/", "/api/stats/cursers", "/api/who"}) {
    SCOPED_TRACE(target);
    const std::string tag = tag_of(target);
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(tag_of(target), tag);
    EXPECT_EQ(status_with(target, tag), 304);
    // If-None-Match may list several tags and is compared weakly, so the W/ form of the tag
    // matches too. The tag already carries its quotes.
    EXPECT_EQ(status_with(target, "\"other\", W/" + tag), 304);
    EXPECT_EQ(status_with(target, "\"other\""), 200);
  }
  EXPECT_TRUE(tag_of("/play").empty());  // made afresh, nothing to keep

  // Each thing a list or the page shows makes a new body with a new tag.
  std::string page_tag = tag_of("/");
  std::string cursers_tag = tag_of("/api/stats/cursers");
  // The order matters: AnonStr shows only while some curser is anonymous, so GRIMBO.ANO has to
  // come before GRIMBO.INI for the second change to alter the cursers list.
  const std::function<void()> changes[] = {
      [&] { WriteFile(dir_ / "GRIMBO.ANO", "mallory\n"); },
      [&] { WriteFile(dir_ / "GRIMBO.INI", "AnonStr=Someone\n"); },
      [&] { Append(History(), "Bob", "Alice", 1); },
  };
  for (const auto& change : changes) {
    change();
    const std::string page = tag_of("/");
    const std::string cursers = tag_of("/api/stats/cursers");
    EXPECT_NE(page, page_tag);
    EXPECT_NE(cursers, cursers_tag);
    // cursers_tag is still the tag from before the change here, so the old copy must be answered
    // with a full body.
    EXPECT_EQ(status_with("/api/stats/cursers", cursers_tag), 200);
    page_tag = page;
    cursers_tag = cursers;
  }
  EXPECT_EQ(Api("/api/stats/cursers")["rows"][1]["name"], "Someone");

  const std::string who_tag = tag_of("/api/who");
  // One 31-byte slot, padded with NULs: node 1's. The board page shows the nodes as well, so its
  // tag must change along with that of /api/who.
  std::string slots(31, '\0');
  slots.replace(0, 16, "Grimbo : Cursing");
  WriteFile(dir_ / "ZEPHOL.ON", slots);
  EXPECT_NE(tag_of("/api/who"), who_tag);
  EXPECT_NE(tag_of("/"), page_tag);
}

TEST_F(WebRoutesTest, WhoShowsEveryNodeAndWhatItsCallerDoes) {
  // Four slots of 31 bytes, so node n starts at 31 * (n - 1): node 2 at 31, node 4 at 93. Each
  // replace puts in as many bytes as it takes out, which keeps the later offsets right. Nodes 1
  // and 3 stay empty.
  std::string slots(31 * 4, '\0');
  slots.replace(31, 27, "Grimbo : Viewing statistics");
  slots.replace(93, 8, "<b>\x1b</b>");
  WriteFile(dir_ / "ZEPHOL.ON", slots);
  // Node 1 has a caller but an empty slot, so its activity comes from this record. The length of
  // 22 is given because the text holds NULs, at which a plain literal would be cut.
  WriteFile(dir_ / "USERDOES.1", std::string("Grimbo : Cursing\0\0\0\0\0\0", 22));
  // A record left behind on a node with no call is not read.
  WriteFile(dir_ / "USERDOES.3", std::string("Grimbo : Viewing help\0", 22));
  // The server's list of its callers, as a live server leaves it: each
  // entry's call lives (this process) and holds its node.
  const std::string pid = std::to_string(getpid());
  // The user's name runs to the end of the line, spaces included. Node 3 has no entry, which is
  // why its USERDOES record is passed over and it shows as free.
  WriteFile(dir_ / "CALLERS.ON", "grimbo-serve " + pid + "\n1 ssh 192.0.2.6 " + pid +
                                     " Cy\n2 web 192.0.2.7 " + pid +
                                     " Lou <i>Lurker</i>\n4 telnet 192.0.2.8 " + pid + " Ann\n");
  // Named objects, so they live to the end of the test, past the last request.
  const NodeCallLock node1(dir_.path(), 1), node2(dir_.path(), 2), node4(dir_.path(), 4);
  ASSERT_TRUE(node1.held() && node2.held() && node4.held());

  const json who = Api("/api/who");
  EXPECT_EQ(who["board"], "Grimbo <Test> BBS");
  ASSERT_EQ(who["nodes"].size(), 4u);
  EXPECT_EQ(
      who["nodes"][0],
      (json{{"node", 1}, {"free", false}, {"caller", "Cy"}, {"activity", "Grimbo : Cursing"}}));
  EXPECT_EQ(who["nodes"][1], (json{{"node", 2},
                                   {"free", false},
                                   {"caller", "Lou <i>Lurker</i>"},
                                   {"activity", "Grimbo : Viewing statistics"}}));
  EXPECT_EQ(who["nodes"][2], (json{{"node", 3}, {"free", true}, {"caller", ""}, {"activity", ""}}));
  EXPECT_EQ(who["nodes"][3],
            (json{{"node", 4}, {"free", false}, {"caller", "Ann"}, {"activity", "<b>\u2190</b>"}}));

  const std::string page = Get("/").body();
  EXPECT_NE(page.find("<h1>Grimbo &lt;Test&gt; BBS</h1>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"node\">2</td><td class=\"caller\">Lou &lt;i&gt;Lurker&lt;/i&gt;"
                      "</td><td class=\"doing\">Grimbo : Viewing statistics</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"node\">3</td><td class=\"free\">free</td>"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;\u2190&lt;/b&gt;"), std::string::npos);
  // Where callers call from is for the sysop, not for the world.
  EXPECT_EQ(page.find("192.0.2"), std::string::npos);
  EXPECT_EQ(Get("/api/who").body().find("192.0.2"), std::string::npos);
}

}  // namespace
}  // namespace grimbo::testing
