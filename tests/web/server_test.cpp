// qx-web as the page and hostile clients meet it: the token and origin
// gate, one QXMAIN per socket, the kept screens, the session limit, and
// nothing left behind however a session ends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "web/server/file_budget.h"
#include "support/results_check.h"
#include "web/server/session_folder.h"
#include "web/web_client.h"

namespace qx::web::test {
namespace {

// The session folders the server has now.
std::vector<std::string> SessionFolders(const ServerProcess& server) {
  // The folders come in the order LeftBehind gives them, and only names that begin with "session-"
  // pass: rfind with position 0 looks at the very start and nowhere else.
  std::vector<std::string> folders;
  for (const std::string& path : server.LeftBehind()) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.rfind("session-", 0) == 0) folders.push_back(path);
  }
  return folders;
}

// How many entries FOLDER holds.
std::size_t SessionFiles(const std::string& folder) {
  // Counts direct entries only, folders among them, and does not go into subfolders. The iterator
  // throws when the folder is missing, so the session must still be open when this is called.
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// Puts each path on a line of its own for failure messages; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// The token and the origin are two separate gates: a good token from a foreign origin is refused
// like a bad token. With a good token and no foreign origin, a path the server does not serve
// gives 404 instead of 403, which tells the two kinds of refusal apart.
TEST(WebServer, PrintsItsAddressAndServesThePageOnlyWithItsToken) {
  ServerProcess server;
  // Port 0 would mean the server never told its address, and none of the requests below could mean
  // anything, so the test stops here.
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  EXPECT_EQ(server.Token().size(), 32u) << server.FirstLine();
  const std::string page = "/?token=" + server.Token();
  const auto [status, body] = HttpGet(server.Port(), page);
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("<title>QX - Circuit and Systems Design</title>"), std::string::npos);
  EXPECT_EQ(body.find("src=\"http"), std::string::npos) << "the page loads nothing from elsewhere";
  // The first request carried no origin at all; the server's own origin must be let in as well.
  EXPECT_EQ(HttpGet(server.Port(), page, server.Origin()).first, 200);

  struct Refused {
    std::string target;
    std::string origin;
  };
  // The tokens cover none, an empty one, a wrong one of the right length (32 zeros) and the right
  // one short of its first character, 31 long. The origins cover another host, the same host at
  // another port and another scheme. The last target shows that a bad token is refused on the path
  // of kept screens too, before the missing session matters.
  for (const Refused& refused :
       {Refused{"/", ""}, Refused{"/?token=", ""}, Refused{"/?token=" + std::string(32, '0'), ""},
        Refused{"/?token=" + server.Token().substr(1), ""}, Refused{page, "http://evil.example"},
        Refused{page, "http://127.0.0.1:1"}, Refused{page, "https://127.0.0.1:1"},
        Refused{"/kept/QX-0001.png?token=bad", ""}}) {
    EXPECT_EQ(HttpGet(server.Port(), refused.target, refused.origin).first, 403)
        << refused.target << " from " << refused.origin;
  }
  // The token is right in both requests, so what refuses them is the path: QXDAT is not served at
  // the root nor among the kept screens, though it lies in a session's folder.
  EXPECT_EQ(HttpGet(server.Port(), "/QXDAT?token=" + server.Token()).first, 404);
  EXPECT_EQ(HttpGet(server.Port(), "/kept/QXDAT?token=" + server.Token() + "&session=x").first, 404);
  EXPECT_EQ(server.Stop(), 0);
}

// One request of METHOD: the whole answer (a HEAD's without a body).
http::response<http::string_body> Exchange(unsigned short port, http::verb method, const std::string& target) {
  // Speaks HTTP/1.1 (the 11 below) over a connection of its own, with no origin header. The steps
  // share one error code and none throws, so a request that fails shows up in the caller's checks
  // of status and headers.
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code error;
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
  http::request<http::empty_body> request(method, target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  http::write(stream, request, error);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // The answer to a HEAD announces the length of a body that never follows. Without skip the
  // parser would wait for those bytes.
  parser.skip(method == http::verb::head);
  http::read(stream, buffer, parser, error);
  return parser.release();
}

TEST(WebServer, AnswersHeadWhereItAnswersGetAndNoOtherMethod) {
  // Port 0 lets the system choose a free port for the metrics, so servers of tests that run side
  // by side do not collide.
  ServerProcess server({"--metrics-listen", "127.0.0.1:0"});
  const std::string page = "/?token=" + server.Token();
  // The three targets stand for an answer with the token, one that needs none, and a refusal: HEAD
  // must mirror GET for errors too.
  for (const std::string& target : {page, std::string("/healthz"), std::string("/?token=bad")}) {
    const auto got = Exchange(server.Port(), http::verb::get, target);
    const auto head = Exchange(server.Port(), http::verb::head, target);
    EXPECT_EQ(head.result_int(), got.result_int()) << target;
    // The page differs between the two requests, as each answer carries a fresh nonce, but the
    // nonce has a fixed length of 32 digits, so the two lengths still agree.
    EXPECT_EQ(head[http::field::content_length], std::to_string(got.body().size())) << target;
    EXPECT_EQ(head[http::field::content_type], got[http::field::content_type]) << target;
  }
  // The page's token is right in each of these requests, so the method alone is what is refused. A
  // 405 has to name the methods that are allowed, which is the Allow header checked here.
  for (const http::verb refused : {http::verb::post, http::verb::put, http::verb::delete_, http::verb::options}) {
    const auto answer = Exchange(server.Port(), refused, page);
    EXPECT_EQ(answer.result_int(), 405) << http::to_string(refused);
    EXPECT_EQ(answer[http::field::allow], "GET, HEAD") << http::to_string(refused);
  }
}

TEST(WebServer, ThePageMayRunItsOwnScriptOnly) {
  ServerProcess server;
  // Two answers from the same server with the same token, so that whatever differs between their
  // policies was made for the single answer.
  const auto first = Exchange(server.Port(), http::verb::get, "/?token=" + server.Token());
  const auto second = Exchange(server.Port(), http::verb::get, "/?token=" + server.Token());
  const std::string policy(first["Content-Security-Policy"]);
  std::smatch nonce;
  // The brackets capture the 32 hex digits as nonce[1], which the search of the body below needs;
  // hence ASSERT and not EXPECT.
  ASSERT_TRUE(std::regex_search(policy, nonce, std::regex("script-src 'nonce-([0-9a-f]{32})' 'wasm-unsafe-eval';")))
      << policy;
  EXPECT_NE(policy.find("default-src 'none';"), std::string::npos) << policy;
  EXPECT_NE(policy.find("connect-src 'self';"), std::string::npos) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
  // The page's one script carries the nonce, fresh in every answer.
  EXPECT_NE(first.body().find("<script nonce=\"" + nonce[1].str() + "\">"), std::string::npos);
  // A script tag without a nonce would be blocked by the browser under this policy, so the page
  // must hold none.
  EXPECT_EQ(first.body().find("<script>"), std::string::npos);
  EXPECT_NE(std::string(second["Content-Security-Policy"]), policy);
}

TEST(WebServer, RefusesASocketWithoutTheTokenOrFromAnotherOrigin) {
  ServerProcess server;
  struct Refused {
    std::string token;
    std::string origin;
  };
  // The third token is the right one with a character too many, so a comparison of beginnings
  // would let it in. Unlike the page itself, which is served without an origin, a socket must name
  // one: the empty origin and the literal "null" are both refused.
  for (const Refused& refused :
       {Refused{"", server.Origin()}, Refused{"wrong", server.Origin()}, Refused{server.Token() + "0", server.Origin()},
        Refused{server.Token(), "http://evil.example"}, Refused{server.Token(), ""}, Refused{server.Token(), "null"}}) {
    // Each case is tried twice: the bare upgrade request shows the exact status, the full client
    // shows that no session comes of it.
    EXPECT_EQ(UpgradeStatus(server.Port(), refused.token, refused.origin), 403)
        << refused.token << " " << refused.origin;
    WebClient client;
    EXPECT_FALSE(client.Connect(server, refused.token, refused.origin)) << refused.token << " " << refused.origin;
  }
  // Refusal has to come before anything is made for the session. These checks do not wait with
  // Eventually, so even a process or folder that is soon removed could be noticed.
  EXPECT_TRUE(server.Children().empty());
  EXPECT_TRUE(SessionFolders(server).empty()) << Join(server.LeftBehind());
  EXPECT_TRUE(server.Running());
}

TEST(WebServer, EachSocketHasItsOwnQxMainWhichClosesTheSocketWhenItEnds) {
  ServerProcess server;
  WebClient first, second;
  ASSERT_TRUE(first.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(second.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(first.WaitForScreen("MAIN MENU")) << first.ScreenText();
  ASSERT_TRUE(second.WaitForScreen("MAIN MENU")) << second.ScreenText();
  EXPECT_EQ(first.SessionId().size(), 32u);
  EXPECT_NE(first.SessionId(), second.SessionId());
  // Both main menus have been seen by now, so both sessions are fully started and the counts can
  // be checked without waiting.
  EXPECT_EQ(server.Children().size(), 2u);
  EXPECT_EQ(SessionFolders(server).size(), 2u);

  // The key goes to the first socket only. Its new screen is waited for before the second is
  // looked at, since a look taken earlier would prove nothing.
  first.Type("4\r");
  ASSERT_TRUE(first.WaitForScreen("4. FOURIER ANALYSIS")) << first.ScreenText();
  EXPECT_EQ(second.ScreenText().find("FOURIER ANALYSIS"), std::string::npos) << "the keys reach one QXMAIN only";

  second.Type("6\r");  // Return to DOS
  ASSERT_TRUE(second.WaitClosed());
  EXPECT_EQ(second.CloseReason(), "QX has ended. Reload the page to start QX again.");
  // The socket may close before the process is reaped and its folder removed, so the counts are
  // polled. One of each must remain for the first client.
  EXPECT_TRUE(Eventually([&] { return server.Children().size() == 1 && SessionFolders(server).size() == 1; }))
      << Join(server.LeftBehind());
  // The end of one session must not take the other's socket with it.
  EXPECT_TRUE(first.Open());
}

// The page asks for the words mode by a name of a fixed set; nothing else
// of how QXMAIN starts comes from the browser.
TEST(WebServer, ASessionAsksForPicturesOrWordsByNameOnly) {
  ServerProcess server;
  // The parameter rides behind the token in the same query text. The cases are an empty value, an
  // unknown one, the right word in the wrong case, the right word followed by an encoded zero
  // byte, and a path. The token is right, so the answer is 400 and not 403.
  for (const char* refused : {"&screen=", "&screen=sixel", "&screen=WORDS", "&screen=words%00", "&screen=/bin/sh"}) {
    EXPECT_EQ(UpgradeStatus(server.Port(), server.Token() + refused, server.Origin()), 400) << refused;
  }
  EXPECT_TRUE(server.Children().empty());
  // 101 means the upgrade was accepted, so "pictures" is a valid name.
  EXPECT_EQ(UpgradeStatus(server.Port(), server.Token() + "&screen=pictures", server.Origin()), 101);

  WebClient words;
  // From here the same keys that lead to a plot elsewhere must end in a description in words, with
  // the curve's extremes given as text.
  ASSERT_TRUE(words.Connect(server, server.Token() + "&screen=words", server.Origin()));
  ASSERT_TRUE(words.Play(kToThePlot)) << words.ScreenText();
  ASSERT_TRUE(words.WaitForScreen("Hit <RETURN> to continue.")) << words.ScreenText();
  EXPECT_TRUE(words.WaitForScreen("The plot: f(t) over one period, t from 0 to 360 degrees, 126 points."))
      << words.ScreenText();
  EXPECT_NE(words.ScreenText().find("  Fmax= +1.30 at 29 degrees, Fmin= -1.30 at 149 degrees.\n"), std::string::npos)
      << words.ScreenText();
}

// A line of /proc/PID/FILE that starts with NAME.
std::string ProcLine(pid_t pid, const std::string& file, const std::string& name) {
  // Gives the whole line, name included, or an empty string when the process is gone or has no
  // such line. The name should include its colon where the file has one, since this is only a test
  // of how the line begins.
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name, 0) == 0) return line;
  }
  return "";
}

// The environment a process was started with, NAME=VALUE each.
std::vector<std::string> Environment(pid_t pid) {
  // The kernel separates the entries with zero bytes and not with line ends, hence the delimiter
  // below. A process that is gone gives an empty list.
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::vector<std::string> entries;
  for (std::string entry; std::getline(in, entry, '\0');) entries.push_back(entry);
  return entries;
}

// Compares whole entries, so "NAME=words" does not match a variable whose value merely starts with
// "words".
bool Has(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// Sandboxes made ahead: a tab that asks for pictures takes one, with the
// folder made with it as its home; one that asks for words still gets
// the words screen; a held one that is killed is made again; and the
// server ends them all with itself, folders and all.
TEST(WebServer, SandboxesMadeAheadServeTheirTabsAndEndWithTheServer) {
  ServerProcess server({"--ready-sandboxes", "2"});
  // Both are ready before any tab connects, which is what lets the test tell later which folder
  // was made ahead.
  ASSERT_TRUE(Eventually([&] { return server.Children().size() == 2 && SessionFolders(server).size() == 2; }))
      << Join(server.LeftBehind());
  EXPECT_TRUE(server.QxMains().empty()) << "a sandbox made ahead starts no QXMAIN before its tab";
  const std::vector<std::string> madeAhead = SessionFolders(server);

  WebClient pictures;
  ASSERT_TRUE(pictures.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(pictures.WaitForScreen("MAIN MENU")) << pictures.ScreenText();
  WebClient words;
  ASSERT_TRUE(words.Connect(server, server.Token() + "&screen=words", server.Origin()));
  ASSERT_TRUE(words.WaitForScreen("MAIN MENU")) << words.ScreenText();
  // Two tabs are open, one for pictures and one for words, so exactly two QXMAIN run; the refilled
  // sandboxes have none.
  const auto qxmains = server.QxMains();
  ASSERT_EQ(qxmains.size(), 2u);
  std::vector<std::string> homes;
  // Counts the processes in words mode. The loop does not know which process belongs to which tab,
  // so the sum must come out as 1: neither both nor none.
  int wordsSeen = 0;
  for (pid_t pid : qxmains) {
    const auto environment = Environment(pid);
    const bool inWords = Has(environment, "QX_GRAPHICS=words");
    wordsSeen += inWords;
    // HOME tells which folder the process was given. Below, substr(5) cuts off the five characters
    // of "HOME=" and leaves the path. The comparison must be true for the pictures process and
    // false for the words process.
    const auto home = std::find_if(environment.begin(), environment.end(),
                                   [](const std::string& entry) { return entry.rfind("HOME=", 0) == 0; });
    ASSERT_NE(home, environment.end());
    // The pictures tab took the oldest made ahead; the words tab's folder
    // was made for it.
    EXPECT_EQ(home->substr(5) == madeAhead[0], !inWords) << home->substr(5);
    // Mode 2 in the kernel's status file means that a system call filter is in force. It must hold
    // both for a sandbox made ahead and for one made on demand.
    EXPECT_EQ(ProcLine(pid, "status", "Seccomp:"), "Seccomp:\t2");
  }
  EXPECT_EQ(wordsSeen, 1);
  EXPECT_TRUE(words.Play(kToThePlot)) << words.ScreenText();
  EXPECT_TRUE(words.WaitForScreen("The plot: f(t) over one period")) << words.ScreenText();
  // Two sessions and two held again: no more than the server may take.
  EXPECT_TRUE(Eventually([&] { return server.Children().size() == 4; })) << server.Children().size();

  // A held sandbox that dies goes, folder and all, and another is made.
  const auto before = SessionFolders(server);
  // The server does not say which of its children are waiting, so they are found by what is
  // missing: a child with no QXMAIN among its descendants is a held one. Of four children two
  // serve tabs, so two must be left over.
  std::vector<pid_t> held;
  for (pid_t bwrap : server.Children()) {
    bool runsQxMain = false;
    for (pid_t pid : DescendantsOf(bwrap)) runsQxMain |= CommandName(pid) == "QXMAIN";
    if (!runsQxMain) held.push_back(bwrap);
  }
  // ASSERT guards held[0] below: signalling a child picked wrongly would end a tab's session.
  ASSERT_EQ(held.size(), 2u);
  ASSERT_EQ(::kill(held[0], SIGKILL), 0);
  // The counts alone would pass at once, before the server has noticed the death. The list of
  // folders must differ from the one before as well, which proves that the dead sandbox's folder
  // went and a new one came.
  EXPECT_TRUE(Eventually([&] {
    const auto now = SessionFolders(server);
    return server.Children().size() == 4 && now.size() == 4 && now != before;
  })) << Join(SessionFolders(server));
  // The two tabs keep their own processes: replacing a held sandbox touches no session in use.
  EXPECT_EQ(server.QxMains().size(), 2u);
  EXPECT_TRUE(pictures.Open());

  // The list is taken while the server still runs. Once it has ended, the tree of its descendants
  // can no longer be walked from its process id.
  std::vector<pid_t> processes = DescendantsOf(server.Pid());
  EXPECT_EQ(server.Stop(), 0);
  for (pid_t pid : processes) EXPECT_FALSE(StillRuns(pid)) << "process " << pid << " (" << CommandName(pid) << ") still runs";
  EXPECT_TRUE(server.LeftBehind().empty()) << Join(server.LeftBehind());
}

TEST(WebServer, EachQxMainRunsWithinItsLimits) {
  // The process limit is the server user's without the sandbox, the
  // sandbox's own in it.
  for (const bool sandboxed : {true, false}) {
    SCOPED_TRACE(sandboxed ? "in its sandbox" : "without the sandbox");
    // Everything below runs once in each setting, and SCOPED_TRACE names the setting in a failure.
    // Only the process limit and the place in the process tree differ between the two.
    ServerProcess server(sandboxed ? std::vector<std::string>{} : std::vector<std::string>{"--no-sandbox"});
    WebClient client;
    ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(client.WaitForScreen("MAIN MENU"));
    const auto qxmains = server.QxMains();
    ASSERT_EQ(qxmains.size(), 1u);
    const pid_t pid = qxmains[0];
    // With the sandbox the server's only child is bwrap, so the ids differ; without it the child
    // is QXMAIN itself.
    EXPECT_EQ(server.Children()[0] == pid, !sandboxed) << "bwrap is the server's child, QXMAIN its grandchild";
    // With this flag set, running a program with the setuid bit gains the process no rights.
    EXPECT_EQ(ProcLine(pid, "status", "NoNewPrivs:"), "NoNewPrivs:\t1");
    EXPECT_EQ(ProcLine(pid, "status", "Seccomp:"), "Seccomp:\t2") << "the filter of pushed keys";
    // The spaces around the number matter here and below: they make it match a whole column, so
    // that " 600 " is not found in a limit of 1600.
    EXPECT_NE(ProcLine(pid, "limits", "Max core file size").find(" 0 "), std::string::npos)
        << ProcLine(pid, "limits", "Max core file size");
    EXPECT_NE(ProcLine(pid, "limits", "Max cpu time").find(" 600 "), std::string::npos)
        << ProcLine(pid, "limits", "Max cpu time");
    // A kept screen fits well within the file size; processes are those of
    // the server's user, two for each of the 40 sessions and a few more,
    // or those inside the sandbox: its first, QXMAIN and a helper.
    EXPECT_NE(ProcLine(pid, "limits", "Max file size").find(" 1048576 "), std::string::npos)
        << ProcLine(pid, "limits", "Max file size");
    EXPECT_NE(ProcLine(pid, "limits", "Max open files").find(" 64 "), std::string::npos)
        << ProcLine(pid, "limits", "Max open files");
    // Without the sandbox: two processes for each of 40 sessions make 80, and 16 more give 96.
    const std::string processes = sandboxed ? " 3 " : " 96 ";
    EXPECT_NE(ProcLine(pid, "limits", "Max processes").find(processes), std::string::npos)
        << ProcLine(pid, "limits", "Max processes");
#if !defined(__SANITIZE_ADDRESS__)
    // 536870912 bytes are 512 MiB. The address sanitizer reserves far more address space than that
    // for itself, so this limit is checked only in builds without it.
    EXPECT_NE(ProcLine(pid, "limits", "Max address space").find(" 536870912 "), std::string::npos)
        << ProcLine(pid, "limits", "Max address space");
#endif
    // A plain environment of its own: nothing of the server's.
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
    // Read in one piece, zero bytes included. find works on the whole string and does not stop at
    // the first zero byte.
    const std::string environment((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(environment.find("TERM=xterm-256color"), std::string::npos);
    // TMPDIR stands for the variables of the server's own environment: none of them may be handed
    // on.
    EXPECT_EQ(environment.find("TMPDIR="), std::string::npos);
  }
}

TEST(WebServer, ATopicProgramsStandInLeadsBackToTheMainMenu) {
  ServerProcess server;
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  // Each pair is a text to be seen on the screen and the keys typed once it is there.
  ASSERT_TRUE(client.Play({{"MAIN MENU", "1\r"}, {"Hit <RETURN> to go back to the main menu.", "\r"}}))
      << client.ScreenText();
  EXPECT_TRUE(client.WaitForScreen("MAIN MENU")) << client.ScreenText();
  // Still one child: the topic came back to the menu within the session.
  EXPECT_EQ(server.Children().size(), 1u);
}

TEST(WebServer, ClosingTheTabEndsItsQxMainAndRemovesItsFolderEvenMidPlot) {
  ServerProcess server;
  // This client is there for comparison: it must come through the other's sudden end unharmed.
  WebClient stays;
  ASSERT_TRUE(stays.Connect(server, server.Token(), server.Origin()));
  {
    WebClient leaves;
    ASSERT_TRUE(leaves.Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(leaves.Play(kToThePlot)) << leaves.ScreenText();
    // Waits for the first sign of a picture in the stream and not for the finished plot, so that
    // the client's destructor at the end of this block cuts QXMAIN off while it is drawing.
    ASSERT_TRUE(leaves.RunUntil([&] { return leaves.SawSixel(); })) << leaves.ScreenText();
    // The client goes without a word, in the middle of the picture.
  }
  // Down to one process and one folder, those of the client that stays. The server learns of the
  // loss only from the broken connection, so this takes a moment and is polled.
  EXPECT_TRUE(Eventually([&] { return server.Children().size() == 1 && SessionFolders(server).size() == 1; }))
      << Join(server.LeftBehind());
  ASSERT_TRUE(stays.WaitForScreen("MAIN MENU"));
  stays.Type("4\r");
  EXPECT_TRUE(stays.WaitForScreen("4. FOURIER ANALYSIS")) << stays.ScreenText();
}

TEST(WebServer, HostileFramesEndOnlyTheirOwnSession) {
  ServerProcess server;
  // Opened before the hostile ones and used again after them, to show that their frames did not
  // reach it.
  WebClient other;
  ASSERT_TRUE(other.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(other.WaitForScreen("MAIN MENU"));

  {  // One megabyte of garbage in one frame: refused before it is read.
    WebClient garbage;
    ASSERT_TRUE(garbage.Connect(server, server.Token(), server.Origin()));
    // 1 << 20 is 1048576 bytes. The second argument marks the frame as binary.
    garbage.SendFrame(std::string(1 << 20, '\x07'), true);
    EXPECT_TRUE(garbage.WaitClosed());
  }
  {  // Frames that are no message at all (a binary one among them, even
     // with a key's text) are dropped; the session goes on.
    WebClient odd;
    ASSERT_TRUE(odd.Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(odd.WaitForScreen("MAIN MENU"));
    // In turn: nothing at all, an unknown letter, a cell size out of range, an unknown letter with
    // a path behind it, and a cell size without its second number.
    for (const char* frame : {"", "x", "s99999,99999", "p/bin/sh", "s9"}) odd.SendFrame(frame);
    // A plain key after the odd frames is the proof that the session survived them: QXMAIN must
    // answer it.
    odd.Type("4\r");
    ASSERT_TRUE(odd.WaitForScreen("4. FOURIER ANALYSIS")) << odd.ScreenText();
    odd.SendFrame("k4\r", true);
    // The condition is never true, so this simply takes in whatever arrives for half a second.
    // Something that must not happen can only be given time to happen, which is why the result is
    // ignored.
    odd.RunUntil([] { return false; }, 500ms);
    // Had the 4 and ENTER gone through, QXMAIN would have moved on and this heading would be gone
    // from the screen.
    EXPECT_NE(odd.ScreenText().find("4. FOURIER ANALYSIS"), std::string::npos)
        << "the binary frame's 4 and ENTER reached QXMAIN\n"
        << odd.ScreenText();
  }
  {  // A flood of cell sizes is taken a few at a time.
    WebClient flood;
    ASSERT_TRUE(flood.Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(flood.WaitForScreen("MAIN MENU"));
    // The two sizes alternate, so each frame is a real change and none can be passed over as a
    // repeat of the last.
    for (int i = 0; i < 2000; ++i) flood.SendFrame(i % 2 ? "s9,18" : "s10,20");
    // The key queues up behind 2000 size frames. It must still arrive and be answered within the
    // ordinary wait.
    flood.Type("4\r");
    EXPECT_TRUE(flood.WaitForScreen("4. FOURIER ANALYSIS")) << flood.ScreenText();
  }
  // The three hostile sessions have all ended here, some closed by the server and some by the
  // client's destructor; only the first client's process and folder may remain.
  EXPECT_TRUE(Eventually([&] { return server.Children().size() == 1 && SessionFolders(server).size() == 1; }))
      << Join(server.LeftBehind());
  other.Type("4\r");
  EXPECT_TRUE(other.WaitForScreen("4. FOURIER ANALYSIS")) << other.ScreenText();
  EXPECT_TRUE(server.Running());
}

TEST(WebServer, KeptScreensAreListedAndServedByNameOnly) {
  ServerProcess server;
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(client.WaitForScreen("MAIN MENU"));
  const auto folders = SessionFolders(server);
  ASSERT_EQ(folders.size(), 1u);
  // As Ctrl-P writes them: the file is written whole, then appears.
  std::ofstream(folders[0] + "/QX-0001.tmp") << "kept text screen";
  // A rename shows the file under its final name in one step, so the server cannot list it while
  // it is half written.
  std::filesystem::rename(folders[0] + "/QX-0001.tmp", folders[0] + "/QX-0001.txt");
  ASSERT_TRUE(client.RunUntil([&] { return client.LastText() == "{\"kept\":[\"QX-0001.txt\"]}"; }))
      << client.LastText();
  // Each later message names what is new, not the whole list again.
  std::ofstream(folders[0] + "/QX-0002.txt") << "another";
  // Waits for any change of the last message and leaves the exact text to the check after it, so a
  // wrong message is shown at once instead of ending in a timeout.
  ASSERT_TRUE(client.RunUntil([&] { return client.LastText() != "{\"kept\":[\"QX-0001.txt\"]}"; }))
      << client.LastText();
  EXPECT_EQ(client.LastText(), "{\"kept\":[\"QX-0002.txt\"]}");

  // A kept screen needs both the server's token and the id of the session that kept it.
  const std::string query = "?token=" + server.Token() + "&session=" + client.SessionId();
  EXPECT_EQ(HttpGet(server.Port(), "/kept/QX-0001.txt" + query), std::make_pair(200, std::string("kept text screen")));
  // The name has the right shape but there is no such file. The answer is the same 404 as for the
  // names below that are never served, so it does not tell which files exist.
  EXPECT_EQ(HttpGet(server.Port(), "/kept/QX-0003.txt" + query).first, 404);
  EXPECT_EQ(HttpGet(server.Port(), "/kept/QXDAT" + query).first, 404);
  // The %2F is an encoded slash: a path that leads upwards is no better than the plain name above.
  EXPECT_EQ(HttpGet(server.Port(), "/kept/..%2FQXDAT" + query).first, 404);
  // An id of the right length that belongs to no session. The screen does exist, but not for
  // whoever asks under this id.
  EXPECT_EQ(
      HttpGet(server.Port(), "/kept/QX-0001.txt?token=" + server.Token() + "&session=" + std::string(32, 'a')).first,
      404);
}

TEST(WebServer, ASessionKeepsAtMostItsBoundAndPastItCtrlPRingsTwiceAndThePageSaysWhy) {
  ServerProcess server;
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(client.WaitForScreen("MAIN MENU"));
  const auto folders = SessionFolders(server);
  ASSERT_EQ(folders.size(), 1u);
  // Ctrl-P keeps the main menu while there is room: one bell.
  client.Type("\x10");
  // The bell count runs on over the whole session, so the later check expects a total and not a
  // fresh count.
  ASSERT_TRUE(client.RunUntil([&] { return client.Bells() == 1; })) << client.Bells();
  ASSERT_TRUE(std::filesystem::exists(folders[0] + "/QX-0001.png"));
  // Kept screens of a mebibyte each, as a tab pressing Ctrl-P for a long
  // time would leave, up to the bound of 16 MiB.
  const std::string mebibyte(1 << 20, 'x');
  // Numbers 2 to 17 make sixteen files of 1 MiB, which is 16 MiB without the menu's picture, so
  // the bound is reached whatever size that picture has. The name, such as /QX-0002.csv, takes 12
  // characters and its end mark, which fits in the 16 bytes.
  for (int number = 2; number <= 17; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "/QX-%04d.csv", number);
    // The stream is a temporary, closed at the end of the statement, so each file is complete
    // before the next is begun.
    std::ofstream(folders[0] + name, std::ios::binary) << mebibyte;
  }
  // Looks through all the messages and not just the last, because lists of newly kept files may
  // come after the notice.
  const auto full = [&] {
    for (const std::string& text : client.Texts()) {
      if (text.find("\"keptFull\"") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(client.RunUntil(full)) << client.LastText();
  // Each notice that came must have exactly this text; the loop above has made sure that there is
  // at least one.
  for (const std::string& text : client.Texts()) {
    if (text.find("keptFull") == std::string::npos) continue;
    EXPECT_EQ(text,
              "{\"keptFull\":\"This tab has kept 16 MiB of screens, as much as one tab may: Ctrl-P keeps no more "
              "here. Download the screens you need; a reloaded page starts afresh.\"}");
  }
  // Counted only after the notice: the server knows by now that the folder is full, and the files
  // the test wrote itself are included.
  const std::size_t before = SessionFiles(folders[0]);
  client.Type("\x10");
  // One bell from the first Ctrl-P and two from the refused one make three.
  EXPECT_TRUE(client.RunUntil([&] { return client.Bells() == 3; })) << client.Bells() << " bells";
  client.Type("4\r");
  EXPECT_TRUE(client.WaitForScreen("4. FOURIER ANALYSIS")) << "QXMAIN goes on\n" << client.ScreenText();
  // QXMAIN has answered a later key by now, so the refused Ctrl-P has been dealt with and any file
  // from it would already be there.
  EXPECT_EQ(SessionFiles(folders[0]), before) << "nothing more is kept";
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_TRUE(server.LeftBehind().empty()) << Join(server.LeftBehind());
}

// The keys of a session are offered as a download from the start, under
// the same token and session as the kept screens, and replayed they give
// the screens the session kept.
TEST(WebServer, TheSessionsKeysAreHandedInAndReplayToTheScreensItKept) {
  ServerProcess server;
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(client.WaitForScreen("MAIN MENU"));
  const std::string query = "?token=" + server.Token() + "&session=" + client.SessionId();
  // Before the first key the download exists and is empty: 200 with no body, not 404. The
  // terminal's own answers to QXMAIN do not count as keys.
  EXPECT_EQ(HttpGet(server.Port(), "/kept/keys" + query), std::make_pair(200, std::string()));
  EXPECT_EQ(HttpGet(server.Port(), "/kept/keys?token=" + server.Token() + "&session=" + std::string(32, 'a')).first,
            404);
  // The session id is right here, but the token is checked on its own and comes first.
  EXPECT_EQ(HttpGet(server.Port(), "/kept/keys?token=bad&session=" + client.SessionId()).first, 403);

  client.Type("4\r");
  ASSERT_TRUE(client.WaitForScreen("4. FOURIER ANALYSIS"));
  client.Type("3\r");
  ASSERT_TRUE(client.WaitForScreen("A = ?"));
  // The \x10 is Ctrl-P, pressed after 18 has been typed but before its ENTER, so the first screen
  // is kept in the middle of an answer.
  client.Type("12\r18\x10\ry\r1\r");
  ASSERT_TRUE(client.WaitForScreen("other numbers for which"));
  // The string is written in two parts because \x101 would be read as one long hex escape and not
  // as Ctrl-P followed by a 1.
  client.Type("\x10" "1");
  // Waits until the second kept screen has been announced, since its files are fetched and
  // compared below.
  ASSERT_TRUE(client.RunUntil([&] { return client.LastText().find("QX-0002.txt") != std::string::npos; }))
      << client.LastText();
  // The 1 must be back on the screen before the keys are fetched, or the download might be taken
  // too early to hold it.
  ASSERT_TRUE(client.WaitForScreen("(Y or N)1"));

  const std::string keys = HttpGet(server.Port(), "/kept/keys" + query).second;
  EXPECT_EQ(keys, "4\n3\n12\n18{CTRLP}\ny\n1\n{CTRLP}1{NOENTER}");

  // Replayed elsewhere, from the QXDAT every session starts with.
  std::string made = (std::filesystem::temp_directory_path() / "qx-web-replay-XXXXXX").string();
  // mkdtemp fills in the six X in the string itself, so the string cannot be const, and the path
  // may be taken from it only afterwards.
  ASSERT_NE(::mkdtemp(made.data()), nullptr);
  const std::filesystem::path replay = made;
  std::ofstream(replay / "QXDAT", std::ios::binary) << kDefaultSetup;
  std::ofstream(replay / "session.keys", std::ios::binary) << keys;
  // The change of folder makes the relative names in the command, and the QXDAT that QXMAIN reads,
  // those of the replay's own folder.
  const std::string command =
      "cd '" + replay.string() + "' && " QX_BIN_DIR "/QXMAIN --script session.keys --out out >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Two presses of Ctrl-P gave two numbers, each as a picture and as text. Each replayed file must
  // equal the session's byte for byte.
  for (const char* name : {"QX-0001.png", "QX-0001.txt", "QX-0002.png", "QX-0002.txt"}) {
    const auto [status, kept] = HttpGet(server.Port(), "/kept/" + std::string(name) + query);
    ASSERT_EQ(status, 200) << name;
    std::ifstream in(replay / "out" / name, std::ios::binary);
    const std::string replayed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(kept == replayed) << name;
  }
  // The replay ends where the session stands: the answer typed, not ended.
  std::ifstream last(replay / "out/QX-0003.txt");
  const std::string lastText((std::istreambuf_iterator<char>(last)), std::istreambuf_iterator<char>());
  EXPECT_NE(lastText.find("(Y or N)1\n"), std::string::npos) << lastText;
  EXPECT_EQ(qx::test::ResultsProblemsUnder(replay), "");
  std::filesystem::remove_all(replay);
}

TEST(WebServer, AFullServerSaysSoAndTakesNoMoreSessions) {
  ServerProcess server({"--max-sessions", "1"});
  WebClient first;
  ASSERT_TRUE(first.Connect(server, server.Token(), server.Origin()));
  // The one place is taken by the first client. 503 and not 403: the token and origin are right,
  // there is just no room.
  EXPECT_EQ(UpgradeStatus(server.Port(), server.Token(), server.Origin()), 503);
  WebClient second;
  EXPECT_FALSE(second.Connect(server, server.Token(), server.Origin()));
  // The page itself is refused as well, so a person who opens it reads why instead of getting a
  // terminal that cannot connect.
  const auto [status, body] = HttpGet(server.Port(), "/?token=" + server.Token());
  EXPECT_EQ(status, 503);
  EXPECT_NE(body.find("QX is full"), std::string::npos) << body;
  EXPECT_EQ(server.Children().size(), 1u);
}

TEST(WebServer, ATeachersSetupFileIsEverySessionsQxdat) {
  // The process id in the name keeps test programs that run at the same time out of each other's
  // files.
  const auto file = std::filesystem::temp_directory_path() / ("qx-web-setup-" + std::to_string(::getpid()));
  // The line ends are CR LF, and the file is written and read in binary, so the comparison below
  // would show any change made to them on the way.
  const std::string setup = "1\r\n15\r\n0\r\n0\r\n7\r\n8\r\n";
  std::ofstream(file, std::ios::binary) << setup;
  ServerProcess server({"--setup", file.string()});
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(client.WaitForScreen("MAIN MENU"));
  const auto folders = SessionFolders(server);
  ASSERT_EQ(folders.size(), 1u);
  std::ifstream in(folders[0] + "/QXDAT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), setup);
  std::filesystem::remove(file);
}

TEST(WebServer, SigtermEndsEverySessionAndLeavesNothingBehind) {
  ServerProcess server;
  std::vector<std::unique_ptr<WebClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<WebClient>());
    ASSERT_TRUE(clients.back()->Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(clients.back()->WaitForScreen("MAIN MENU"));
  }
  // The three QXMAIN are counted on their own first; the loop below adds all descendants, which
  // names them a second time. That does no harm, as each entry is only asked whether it still
  // runs.
  std::vector<pid_t> processes = server.QxMains();
  ASSERT_EQ(processes.size(), 3u);
  for (pid_t pid : DescendantsOf(server.Pid())) processes.push_back(pid);  // and their sandboxes
  EXPECT_EQ(server.Stop(), 0);
  for (pid_t pid : processes) EXPECT_FALSE(StillRuns(pid)) << "process " << pid << " (" << CommandName(pid) << ") of a session still runs";
  EXPECT_TRUE(server.LeftBehind().empty()) << Join(server.LeftBehind());
  // The clients read their close message after the server has ended: what it sent before it went
  // still waits in their sockets.
  for (auto& client : clients) {
    ASSERT_TRUE(client->WaitClosed());
    EXPECT_EQ(client->CloseReason(), "The QX server has stopped.");
  }
}

TEST(WebServer, NothingQxMainWritesIsLostWhileTheHandshakeIsAnswered) {
  // The answer to the handshake is held back and then finds the socket
  // full: a QXMAIN started already would write its first bytes (its
  // questions to the terminal) meanwhile. Lost, the page would never
  // answer them and the screen would stay blank.
  Launch slow;
  slow.preload = QX_WEB_SLOW_HANDSHAKE;
  ServerProcess server({}, slow);
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  // The menu can appear only if QXMAIN's opening questions reached the client and its answers got
  // back, so this one wait covers both directions. The byte count and transcript tell a silent
  // session from one that is stuck halfway.
  EXPECT_TRUE(client.WaitForScreen("MAIN MENU", 5s)) << client.BytesIn() << " bytes came\n" << client.Transcript();
  client.Type("4\r");
  EXPECT_TRUE(client.WaitForScreen("4. FOURIER ANALYSIS")) << client.ScreenText();
}

TEST(WebServer, TakesThePageOverHttpsThroughAProxyAndAtItsPublicOrigin) {
  // The origin is given with a slash at its end, while a browser sends one without it, as the
  // clients below do. Both must count as the same.
  ServerProcess server({"--public-origin", "https://qx.school.example/"});
  WebClient overHttps;
  // The server itself speaks plain HTTP. An https origin with its own host and port is what a
  // browser sends when a proxy in front handles the encryption.
  ASSERT_TRUE(overHttps.Connect(server, server.Token(), "https://" + server.Host()));
  EXPECT_TRUE(overHttps.WaitForScreen("MAIN MENU")) << overHttps.ScreenText();
  WebClient renamed;  // the proxy gave the server a Host of its own
  ASSERT_TRUE(renamed.Connect(server, server.Token(), "https://qx.school.example"));
  EXPECT_TRUE(renamed.WaitForScreen("MAIN MENU")) << renamed.ScreenText();
  // Each differs from the public origin in one part: the scheme, the port, the host.
  for (const char* foreign : {"http://qx.school.example", "https://qx.school.example:444", "https://evil.example"}) {
    EXPECT_EQ(UpgradeStatus(server.Port(), server.Token(), foreign), 403) << foreign;
  }
}

// The value of the metric NAME (a whole line "NAME VALUE") in TEXT; -1 when missing.
double MetricValue(const std::string& text, const std::string& name) {
  // The space added to the name keeps a metric from matching another whose name merely begins the
  // same way. For a histogram the name includes the label in braces.
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name + " ", 0) == 0) return std::stod(line.substr(name.size() + 1));
  }
  // The counts and times looked up here are not negative, so -1 cannot be mistaken for a real
  // value.
  return -1;
}

TEST(WebServer, TellsAHealthCheckWhetherASessionCanBeTakenAndCountsForPrometheus) {
  ServerProcess server({"--max-sessions", "1", "--metrics-listen", "127.0.0.1:0"});
  const std::string metricsLine = server.NextLine();
  std::smatch found;
  // The port was left to the system with :0, so the printed line is the only place to learn it,
  // and the brackets capture it.
  ASSERT_TRUE(
      std::regex_search(metricsLine, found, std::regex("^Metrics are served at http://127.0.0.1:(\\d+)/metrics\n$")))
      << metricsLine;
  const auto metricsPort = static_cast<unsigned short>(std::stoi(found[1]));
  // The health check needs no token, which suits a load balancer that knows none.
  EXPECT_EQ(HttpGet(server.Port(), "/healthz"), std::make_pair(200, std::string("ok\n")));
  EXPECT_EQ(HttpGet(server.Port(), "/metrics").first, 403) << "metrics only on their own address";

  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(client.WaitForScreen("MAIN MENU")) << client.ScreenText();
  // The page's terminal has answered QX's questions; an echo timed from
  // those answers, not from the key typed later, would take this long.
  std::this_thread::sleep_for(2600ms);
  client.Type("4\r");
  ASSERT_TRUE(client.WaitForScreen("4. FOURIER ANALYSIS")) << client.ScreenText();
  // One session of one is in use, so the server is well but has no room, and says so with the same
  // status as a refused tab.
  EXPECT_EQ(HttpGet(server.Port(), "/healthz"), std::make_pair(503, std::string("full\n")));
  EXPECT_EQ(UpgradeStatus(server.Port(), server.Token(), server.Origin()), 503);

  const auto [status, text] = HttpGet(metricsPort, "/metrics");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(MetricValue(text, "qx_web_sessions_open"), 1) << text;
  EXPECT_EQ(MetricValue(text, "qx_web_sessions_max"), 1) << text;
  EXPECT_EQ(MetricValue(text, "qx_web_sessions_started_total"), 1) << text;
  // The single refusal is the upgrade tried above. The health check that answered "full" is not
  // counted as one.
  EXPECT_EQ(MetricValue(text, "qx_web_sessions_refused_total"), 1) << text;
  EXPECT_EQ(MetricValue(text, "qx_web_sessions_failed_total"), 0) << text;
  // At least and not exactly: the client counts what it has read, and the server may have sent
  // more by then.
  EXPECT_GE(MetricValue(text, "qx_web_sent_bytes_total"), static_cast<double>(client.BytesIn())) << text;
  // The typed keys were answered; keys sent before the answer to earlier
  // ones share that echo. Every echo is in the +Inf bucket.
  const double echoes = MetricValue(text, "qx_web_key_echo_seconds_count");
  EXPECT_GE(echoes, 1) << text;
  // Buckets of a Prometheus histogram are cumulative: each counts all echoes up to its bound, so
  // the last equals the total and a smaller bound can never count more than a larger one.
  EXPECT_EQ(MetricValue(text, "qx_web_key_echo_seconds_bucket{le=\"+Inf\"}"), echoes) << text;
  EXPECT_LE(MetricValue(text, "qx_web_key_echo_seconds_bucket{le=\"0.001\"}"),
            MetricValue(text, "qx_web_key_echo_seconds_bucket{le=\"2.5\"}"))
      << text;
  EXPECT_GT(MetricValue(text, "qx_web_key_echo_seconds_sum"), 0) << text;
  // The pause of 2.6 s above is just longer than this bucket's 2.5 s. An echo timed from the wrong
  // start would land beyond it, and this count would fall short of the total.
  EXPECT_EQ(MetricValue(text, "qx_web_key_echo_seconds_bucket{le=\"2.5\"}"), echoes)
      << "an echo timed from the terminal's answers\n"
      << text;
  EXPECT_EQ(HttpGet(metricsPort, "/").first, 404);

  // Leaves the Fourier menu first and then ends QXMAIN from the main menu, which frees the one
  // place.
  client.Type("5\r");
  ASSERT_TRUE(client.WaitForScreen("MAIN MENU"));
  client.Type("6\r");
  ASSERT_TRUE(client.WaitClosed());
  // The place is free only once the server has cleared the session away, so the health check is
  // polled until it turns back to 200.
  EXPECT_TRUE(Eventually([&] { return HttpGet(server.Port(), "/healthz").first == 200; }));
}

TEST(WebServer, AFullDiskIsToldToThePageAndLeavesNoFolder) {
  Launch fullDisk;
  fullDisk.noFileSpace = true;
  ServerProcess server({}, fullDisk);
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  // The second attempt shows that the first failure used nothing up: it must end with the same
  // message.
  for (int attempt = 0; attempt < 2; ++attempt) {
    WebClient client;
    // The socket opens even though the session cannot start, because the reason reaches the page
    // as the text of the close.
    ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(client.WaitClosed());
    EXPECT_EQ(client.CloseReason(),
              "QX could not be started: the server has no room for another session just now. Please tell your "
              "teacher.");
  }
  EXPECT_TRUE(SessionFolders(server).empty()) << Join(server.LeftBehind());
  EXPECT_TRUE(server.Children().empty());
  // A session that failed to start takes no place, so the server does not report itself as full.
  EXPECT_EQ(HttpGet(server.Port(), "/healthz").first, 200);
  EXPECT_EQ(server.Stop(), 0);
}

// The folders of the instances in ROOT.
std::vector<std::string> InstanceFolders(const std::filesystem::path& root) {
  // The file system lists entries in no fixed order; sorting makes two lists comparable.
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(root)) folders.push_back(entry.path().string());
  std::sort(folders.begin(), folders.end());
  return folders;
}

TEST(WebServer, AKilledInstancesFoldersGoAtTheNextStartAndALiveOnesStay) {
  const auto root = std::filesystem::temp_directory_path() / ("qx-web-instances-" + std::to_string(::getpid()));
  // A run that broke off earlier may have had the same process id and left its folder behind,
  // which would upset the counts.
  std::filesystem::remove_all(root);
  Launch shared;
  // All the instances of this test share one root, so each can see the folders of the others at
  // its start.
  shared.root = root;
  ServerProcess live({}, shared);
  WebClient stays;
  ASSERT_TRUE(stays.Connect(live, live.Token(), live.Origin()));
  ASSERT_TRUE(stays.WaitForScreen("MAIN MENU"));
  // Taken while only the live instance exists, so this one entry is known to be its folder and can
  // be looked for later.
  const auto liveFolders = InstanceFolders(root);
  ASSERT_EQ(liveFolders.size(), 1u);
  {
    ServerProcess killed({}, shared);
    WebClient client;
    ASSERT_TRUE(client.Connect(killed, killed.Token(), killed.Origin()));
    ASSERT_TRUE(client.WaitForScreen("MAIN MENU"));
    const std::vector<pid_t> itsProcesses = DescendantsOf(killed.Pid());
    // none_of is true for an empty list, so without this check the wait below could pass without
    // having looked at a single process.
    ASSERT_FALSE(itsProcesses.empty());
    killed.Kill();
    // Its sandboxes end with it, QXMAIN and all.
    EXPECT_TRUE(Eventually([&] {
      return std::none_of(itsProcesses.begin(), itsProcesses.end(), [](pid_t pid) { return StillRuns(pid); });
    }));
    ASSERT_EQ(InstanceFolders(root).size(), 2u) << "the killed instance's folder stays until the next start";
  }
  ServerProcess next({}, shared);
  ASSERT_NE(next.Port(), 0) << next.FirstLine();
  const auto now = InstanceFolders(root);
  // Two folders: the live instance's and that of the one just started. Three would mean that the
  // killed one's folder had stayed.
  ASSERT_EQ(now.size(), 2u) << Join(now);
  EXPECT_TRUE(std::find(now.begin(), now.end(), liveFolders[0]) != now.end()) << Join(now);
  // The live instance keeps the session folder inside its own as well, and its client goes on
  // working below.
  EXPECT_EQ(SessionFolders(live).size(), 1u) << Join(live.LeftBehind());
  stays.Type("4\r");
  EXPECT_TRUE(stays.WaitForScreen("4. FOURIER ANALYSIS")) << stays.ScreenText();
  EXPECT_EQ(next.Stop(), 0);
  EXPECT_EQ(live.Stop(), 0);
  // Both remaining instances were stopped in the ordinary way and take their folders with them, so
  // the shared root is empty.
  EXPECT_TRUE(InstanceFolders(root).empty()) << Join(InstanceFolders(root));
  std::filesystem::remove_all(root);
}

// Processor time of PID so far (user and system), in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The second field is the program's name in brackets and may itself hold spaces or brackets, so
  // counting starts after the last one. For "7 (a b) S 1", cutting two characters past the bracket
  // leaves "S 1", whose first field is number 3.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int number = 3; fields >> field; ++number) {
    // In this file field 14 is the time spent in user mode and field 15 the time in the kernel.
    if (number == 14) utime = std::stol(field);
    if (number == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

TEST(WebServer, AFloodOfHalfOpenRequestsLocksNobodyOutNorSpinsTheProcessor) {
  Launch fewFiles;
  // Fewer descriptors than the 400 connections made below, so the server cannot hold them all at
  // once.
  fewFiles.openFiles = 256;
  ServerProcess server({}, fewFiles);
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> halfOpen;
  for (int i = 0; i < 400; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    halfOpen.push_back(fd);
    // The kernel completes a connection as soon as it is queued, whether or not the server has
    // accepted it, so this can succeed even while the server has no descriptor left.
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string start = "GET /?token=" + server.Token() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // MSG_NOSIGNAL turns a connection the server has closed into an error here, where SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
  }
  // A request line and no end of the headers: each holds a descriptor of
  // the server until its request times out.
  std::this_thread::sleep_for(500ms);
  // Measured after a pause, so that the work of taking the connections in is not counted as
  // spinning.
  const long before = CpuTicks(server.Pid());
  std::this_thread::sleep_for(3s);
  const long spent = CpuTicks(server.Pid()) - before;
  // With 100 ticks a second the bound is 100 * 3 / 10 = 30 ticks, a tenth of the three seconds. A
  // loop that keeps retrying a failing accept would use close to 300.
  EXPECT_LT(spent, ::sysconf(_SC_CLK_TCK) * 3 / 10) << "ticks of processor time in 3 s of waiting";

  // The half-open connections are all still held by the test, so this page must be served beside
  // them, and within two seconds.
  const auto [status, body] = HttpGet(server.Port(), "/?token=" + server.Token(), "", 2s);
  EXPECT_EQ(status, 200) << "a page for another client meanwhile";
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  EXPECT_TRUE(client.WaitForScreen("MAIN MENU")) << client.ScreenText();
  for (int fd : halfOpen) ::close(fd);
}

TEST(WebServer, WhileDescriptorsAreShortNoTabIsTakenAndTheHealthCheckSaysSo) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' runtime needs descriptors of its own to check (a pipe
  // for each look at memory) and to report, and a server short of them
  // fails those checks.
  GTEST_SKIP() << "not under the sanitizers, whose runtime needs descriptors of its own";
#endif
  Launch held;
  held.preload = QX_WEB_HOLD_DESCRIPTORS;
  held.openFiles = 256;
  // Eight places for one client, so a refusal below cannot come from the session limit but only
  // from the descriptors.
  ServerProcess server({"--max-sessions", "8"}, held);
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  WebClient stays;
  ASSERT_TRUE(stays.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(stays.WaitForScreen("MAIN MENU"));
  // The signals to the server mark the shortage: it begins with SIGUSR1 and ends with SIGUSR2
  // further down. Nothing reports that the first has taken effect, hence the short pause.
  ASSERT_EQ(::kill(server.Pid(), SIGUSR1), 0);
  std::this_thread::sleep_for(200ms);
  // A tab is refused before its socket opens, so its page says that QX
  // could not be started; a load balancer is told to send nobody here.
  EXPECT_EQ(HttpGet(server.Port(), "/healthz"), std::make_pair(503, std::string("full\n")));
  EXPECT_EQ(UpgradeStatus(server.Port(), server.Token(), server.Origin()), 503);
  EXPECT_EQ(HttpGet(server.Port(), "/?token=" + server.Token()).first, 503);
  // The client that was there before keeps its process, and the refused tab has started none.
  EXPECT_EQ(server.Children().size(), 1u);
  ASSERT_EQ(::kill(server.Pid(), SIGUSR2), 0);
  // The server must recover by itself once descriptors are free again, without a restart.
  EXPECT_TRUE(Eventually([&] { return HttpGet(server.Port(), "/healthz").first == 200; }));
  WebClient next;
  ASSERT_TRUE(next.Connect(server, server.Token(), server.Origin()));
  EXPECT_TRUE(next.WaitForScreen("MAIN MENU")) << next.ScreenText();
  stays.Type("4\r");
  EXPECT_TRUE(stays.WaitForScreen("4. FOURIER ANALYSIS")) << stays.ScreenText();
}

// qx-web started by hand: its exit status and all it wrote.
std::pair<int, std::string> RunQxWeb(const std::string& arguments, const std::string& program = QX_BIN_DIR "/qx-web") {
  // One that serves when it should not is ended after 10 s.
  const std::string command = "timeout 10 " + program + " --listen 127.0.0.1:0 " + arguments + " 2>&1 </dev/null";
  // The command sends the error output into the same pipe, so callers find messages of either kind
  // in the text.
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // When timeout has to step in it exits with 124, so a server that wrongly starts serving fails
  // the callers' checks of the status.
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  // A command that was ended by a signal or could not be started gives -1, which is no exit status
  // a program can have.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The ids in a line of /proc/PID/status ("Uid:", "Gid:"), as one string.
std::string Ids(pid_t pid, const std::string& name) {
  // The line must exist: substr throws when an empty string is cut beyond its end, so the process
  // has to be alive here.
  std::istringstream line(ProcLine(pid, "status", name).substr(name.size()));
  std::string ids, id;
  while (line >> id) ids += (ids.empty() ? "" : " ") + id;
  return ids;
}

TEST(WebServer, StartedAsRootItServesAsItsUserAndNeverWithoutOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test runs as root only";
  const auto [status, output] = RunQxWeb("");
  EXPECT_EQ(status, 2) << output;
  EXPECT_NE(output.find("started as root, qx-web needs --user NAME"), std::string::npos) << output;
  EXPECT_EQ(output.find("QX is served"), std::string::npos) << output;
  // Naming root is no way round the rule, and a user who does not exist must not leave the server
  // running as root.
  for (const char* user : {"root", "no-such-user-of-qx"}) {
    const auto [refused, said] = RunQxWeb(std::string("--user ") + user);
    EXPECT_EQ(refused, 2) << said;
    EXPECT_EQ(said.find("QX is served"), std::string::npos) << said;
  }

  ServerProcess server;  // told to serve as nobody
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(client.WaitForScreen("MAIN MENU"));
  const auto qxmains = server.QxMains();
  ASSERT_EQ(qxmains.size(), 1u);
  // Checked on the server and on QXMAIN, since each could have kept rights the other gave up.
  for (pid_t pid : {server.Pid(), qxmains[0]}) {
    // The four numbers are the real, effective, saved and file system ids. A saved id still at 0
    // would let the process become root again.
    EXPECT_EQ(Ids(pid, "Uid:"), "65534 65534 65534 65534") << pid;
    EXPECT_EQ(Ids(pid, "Gid:"), "65534 65534 65534 65534") << pid;
    const std::string groups = Ids(pid, "Groups:");
    // Root's supplementary groups must be gone: either none is listed or only the user's own.
    EXPECT_TRUE(groups.empty() || groups == "65534") << groups;
    EXPECT_EQ(ProcLine(pid, "status", "CapEff:"), "CapEff:\t0000000000000000") << pid;
  }
}

TEST(WebServer, StartedAsRootFromAFolderItsUserCannotEnterItSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test runs as root only";
  namespace fs = std::filesystem;
  const fs::path closed = fs::temp_directory_path() / ("qx-web-closed-" + std::to_string(::getpid()));
  fs::remove_all(closed);
  fs::create_directory(closed);
  // The folder belongs to root and only its owner may enter, so the user that qx-web changes to
  // can reach nothing in it.
  fs::permissions(closed, fs::perms::owner_all, fs::perm_options::replace);
  // Both programs are there, side by side as they should be, which leaves the closed folder as the
  // only cause of the failure.
  for (const char* program : {"qx-web", "QXMAIN"}) fs::copy_file(fs::path(QX_BIN_DIR) / program, closed / program);
  const auto [status, output] = RunQxWeb("--user nobody", (closed / "qx-web").string());
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("QXMAIN is not beside qx-web in " + closed.string() + ", or may not be run by its user"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("QX is served"), std::string::npos) << output;
  fs::remove_all(closed);
}

TEST(WebServer, InstancesSharingATokenFileShareTheToken) {
  const auto folder = std::filesystem::temp_directory_path() / ("qx-web-token-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "token").string();
  // Two instances start together; one makes the file, both take its token.
  std::unique_ptr<ServerProcess> first, second;
  // The second server is built in another thread so that the two really start at the same time and
  // race for the file.
  std::thread other([&] { second = std::make_unique<ServerProcess>(std::vector<std::string>{"--token-file", file}); });
  first = std::make_unique<ServerProcess>(std::vector<std::string>{"--token-file", file});
  // Until the thread has been joined, second may still be empty or half built.
  other.join();
  ASSERT_EQ(first->Token().size(), 32u) << first->FirstLine();
  EXPECT_EQ(first->Token(), second->Token());
  std::ifstream in(file);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, first->Token());
  // Read and write for the owner and nothing for anyone else, from the moment both servers are up.
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
      << "no draft is left beside it";
  ServerProcess later({"--token-file", file});
  // A server started later finds the file and takes its token as it stands, rather than making a
  // new one.
  EXPECT_EQ(later.Token(), first->Token());
  WebClient client;
  // The token read from one instance opens a session at the other, which is what sharing it is
  // for.
  EXPECT_TRUE(client.Connect(*second, first->Token(), second->Origin()));

  // A file others may read, a link, a folder or a file of another user is
  // no home for a token.
  std::filesystem::permissions(file, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
  // The link points to the file whose mode has just been loosened. The message expected for it is
  // that it is a link, so the link itself is judged and not its target.
  std::filesystem::create_symlink(file, folder / "link");
  std::filesystem::create_directory(folder / "folder");
  std::ofstream(folder / "short") << "abc\n";
  // The mode is set right on purpose, so that the content, too short for a token, is the only
  // thing left to object to.
  std::filesystem::permissions(folder / "short",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace);
  // Another user's file, whatever its mode, could hold a token that user knows.
  const bool asRoot = ::geteuid() == 0;
  std::filesystem::copy_file(file, folder / "theirs");
  // Nobody but the owner may read this copy and it holds a full token, so only its ownership can
  // be the reason to refuse it.
  std::filesystem::permissions(folder / "theirs", std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  if (asRoot) {
    ASSERT_EQ(::chown((folder / "theirs").c_str(), 65534, 65534), 0);
  }
  struct Refused {
    std::string name;
    std::string says;
  };
  std::vector<Refused> refusals = {{"token", "may be read or written by others"},
                                   {"link", "is a link"},
                                   {"folder", "is not a regular file"},
                                   {"short", "does not hold a token"}};
  // Giving a file to another user takes root, so this case is left out in an ordinary run.
  if (asRoot) refusals.push_back({"theirs", "belongs to another user"});
  for (const Refused& refused : refusals) {
    const auto [status, output] =
        RunQxWeb("--token-file " + (folder / refused.name).string() + (asRoot ? " --user nobody" : ""));
    EXPECT_EQ(status, 2) << refused.name << ": " << output;
    EXPECT_NE(output.find(refused.says), std::string::npos) << refused.name << ": " << output;
    // Several of the refused files do hold the real token, so a message that quoted their content
    // would give it away.
    EXPECT_EQ(output.find(first->Token()), std::string::npos) << "the token is never shown: " << output;
  }
  std::filesystem::remove_all(folder);
}

TEST(WebServer, TheSessionsAndTheDescriptorLimitAgree) {
  // Too few descriptors for the sessions asked for: refused at start,
  // with the number that fits.
  const auto [status, output] = RunQxWeb("--max-sessions 200" + std::string(::geteuid() == 0 ? " --user nobody" : ""),
                                         "prlimit --nofile=256:256 -- " QX_BIN_DIR "/qx-web");
  EXPECT_EQ(status, 2) << output;
  // The number of files needed is computed with the same function the server uses, while the 52 is
  // written out and backed by the two checks below.
  EXPECT_NE(output.find("qx-web: --max-sessions 200 needs " + std::to_string(FilesNeeded(200)) +
                        " open files, and qx-web may have only 256 (ulimit -n, or LimitNOFILE= of its unit): give "
                        "it more, or serve at most --max-sessions 52"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("QX is served"), std::string::npos) << output;
  // Together these show that 52 is the largest number that fits: 52 sessions stay within 256
  // descriptors and 53 do not.
  EXPECT_LE(FilesNeeded(52), 256);
  EXPECT_GT(FilesNeeded(53), 256);
  // A soft limit below what is needed is raised as far as the hard one.
  Launch soft;
  // The soft limit of 100 is too low for 100 sessions, but the hard limit leaves room, so the
  // server must start instead of refusing.
  soft.openFiles = 100;
  soft.openFilesHard = 2048;
  ServerProcess server({"--max-sessions", "100"}, soft);
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  EXPECT_NE(ProcLine(server.Pid(), "limits", "Max open files").find(" 1456 "), std::string::npos)
      << ProcLine(server.Pid(), "limits", "Max open files");
  // The units' sessions fit in their own descriptor limit.
  for (const char* unit : {"qx-web.service", "qx-web@.service"}) {
    std::ifstream in(std::string(QX_SOURCE_DIR "/web/deploy/") + unit);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::smatch sessions, files;
    // The dot does not match a line end, so the option has to stand on the ExecStart line itself
    // and not somewhere further down.
    ASSERT_TRUE(std::regex_search(text, sessions, std::regex("\n(?:ExecStart=.*)--max-sessions (\\d+)"))) << unit;
    ASSERT_TRUE(std::regex_search(text, files, std::regex("\nLimitNOFILE=(\\d+)\n"))) << unit;
    // Ties the unit files to the code: raising --max-sessions there without raising LimitNOFILE
    // enough fails here and not on somebody's server.
    EXPECT_LE(FilesNeeded(std::stoi(sessions[1])), std::stol(files[1])) << unit;
  }
}

TEST(WebServer, AnswersHelpAndVersionAndEnds) {
  const auto [status, output] = RunQxWeb("--version");
  EXPECT_EQ(status, 0) << output;
  // Compared as a whole with both output streams in it, so a stray warning would fail the test
  // too.
  EXPECT_EQ(output, "qx-web (QX - Circuit and Systems Design) " QX_VERSION "\n");
  const auto [helped, usage] = RunQxWeb("--help");
  EXPECT_EQ(helped, 0) << usage;
  EXPECT_NE(usage.find("  --version           show the version and end\n"), std::string::npos) << usage;
}

TEST(WebServer, ASetupThatIsNoFileIsRefusedAtStart) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("qx-web-setups-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "a-folder");
  // Opening a pipe to read waits for a writer, and there is none. The server has to look at the
  // kind of file before it opens it.
  ASSERT_EQ(::mkfifo((folder / "a-pipe").c_str(), 0600), 0);
  const std::string user = ::geteuid() == 0 ? " --user nobody" : "";
  for (const char* name : {"a-folder", "a-pipe"}) {
    // A pipe was waited on for ever; a folder gave every tab Error 62.
    const auto [status, output] = RunQxWeb("--setup " + (folder / name).string() + user);
    // The time limit in RunQxWeb keeps a server that does hang on the pipe from holding up the
    // tests: it would come back with another status than 1.
    EXPECT_EQ(status, 1) << name << ": " << output;
    EXPECT_NE(output.find("qx-web: the setup file " + (folder / name).string() +
                          " is not a regular file (a folder, a pipe or a device)"),
              std::string::npos)
        << name << ": " << output;
    EXPECT_EQ(output.find("QX is served"), std::string::npos) << name << ": " << output;
  }
  fs::remove_all(folder);
}

// A paste reaches QXMAIN as the page sends it, in one message of UTF-8:
// é is taken as the PC's character 130, so the number check refuses é12
// and asks again, and the line after it is the next answer.
TEST(WebServer, APasteArrivesWholeWithItsAccentedLetters) {
  ServerProcess server;
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  // The last entry is sent as one message with two ENTERs in it. The accented letter's two bytes
  // stand in a string of their own, because the digits of 12 would otherwise be read as part of
  // the hex escape.
  ASSERT_TRUE(client.Play({{"MAIN MENU", "4\r"},
                           {"4. FOURIER ANALYSIS", "3\r"},
                           {"A = ?",
                            "\xc3\xa9"
                            "12\r18\r"}}))
      << client.ScreenText();
  // The number check has refused the first line, so the é arrived with the digits and was not
  // dropped on the way; 12 alone would have been accepted.
  EXPECT_TRUE(client.WaitForScreen("             No, NO!  Start again.")) << client.ScreenText();
  // The 18 was in the same message as the refused answer. It must not be thrown away with it but
  // be taken as the answer when the question is asked again.
  EXPECT_TRUE(client.WaitForScreen("A = ? 18")) << client.ScreenText();
  // (The test's screen shows a letter outside ASCII as "?".)
  EXPECT_NE(client.ScreenText().find("A = ? ?12"), std::string::npos) << client.ScreenText();
}

}  // namespace
}  // namespace qx::web::test
