// qx-web as the page and hostile clients meet it: the token and origin
// gate, one QXMAIN per socket, the kept screens, the session limit, and
// nothing left behind however a session ends.
#include <gtest/gtest.h>

#include <fstream>

#include "web/web_client.h"

namespace qx::web::test {
namespace {

// The session folders the server has now.
std::vector<std::string> SessionFolders(const ServerProcess& server) {
  std::vector<std::string> folders;
  for (const std::string& path : server.LeftBehind()) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.rfind("session-", 0) == 0) folders.push_back(path);
  }
  return folders;
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(WebServer, PrintsItsAddressAndServesThePageOnlyWithItsToken) {
  ServerProcess server;
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  EXPECT_EQ(server.Token().size(), 32u) << server.FirstLine();
  const std::string page = "/?token=" + server.Token();
  const auto [status, body] = HttpGet(server.Port(), page);
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("<title>QX - Circuit and Systems Design</title>"), std::string::npos);
  EXPECT_EQ(body.find("src=\"http"), std::string::npos) << "the page loads nothing from elsewhere";
  EXPECT_EQ(HttpGet(server.Port(), page, server.Origin()).first, 200);

  struct Refused {
    std::string target;
    std::string origin;
  };
  for (const Refused& refused :
       {Refused{"/", ""}, Refused{"/?token=", ""}, Refused{"/?token=" + std::string(32, '0'), ""},
        Refused{"/?token=" + server.Token().substr(1), ""}, Refused{page, "http://evil.example"},
        Refused{page, "http://127.0.0.1:1"}, Refused{"/kept/QX-0001.png?token=bad", ""}}) {
    EXPECT_EQ(HttpGet(server.Port(), refused.target, refused.origin).first, 403)
        << refused.target << " from " << refused.origin;
  }
  EXPECT_EQ(HttpGet(server.Port(), "/QXDAT?token=" + server.Token()).first, 404);
  EXPECT_EQ(HttpGet(server.Port(), "/kept/QXDAT?token=" + server.Token() + "&session=x").first, 404);
  EXPECT_EQ(server.Stop(), 0);
}

TEST(WebServer, RefusesASocketWithoutTheTokenOrFromAnotherOrigin) {
  ServerProcess server;
  struct Refused {
    std::string token;
    std::string origin;
  };
  for (const Refused& refused :
       {Refused{"", server.Origin()}, Refused{"wrong", server.Origin()}, Refused{server.Token() + "0", server.Origin()},
        Refused{server.Token(), "http://evil.example"}, Refused{server.Token(), ""}, Refused{server.Token(), "null"}}) {
    EXPECT_EQ(UpgradeStatus(server.Port(), refused.token, refused.origin), 403)
        << refused.token << " " << refused.origin;
    WebClient client;
    EXPECT_FALSE(client.Connect(server, refused.token, refused.origin)) << refused.token << " " << refused.origin;
  }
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
  EXPECT_EQ(server.Children().size(), 2u);
  EXPECT_EQ(SessionFolders(server).size(), 2u);

  first.Type("4\r");
  ASSERT_TRUE(first.WaitForScreen("4. FOURIER ANALYSIS")) << first.ScreenText();
  EXPECT_EQ(second.ScreenText().find("FOURIER ANALYSIS"), std::string::npos) << "the keys reach one QXMAIN only";

  second.Type("6\r");  // Return to DOS
  ASSERT_TRUE(second.WaitClosed());
  EXPECT_EQ(second.CloseReason(), "QX has ended. Reload the page to start QX again.");
  EXPECT_TRUE(Eventually([&] { return server.Children().size() == 1 && SessionFolders(server).size() == 1; }))
      << Join(server.LeftBehind());
  EXPECT_TRUE(first.Open());
}

// A line of /proc/PID/FILE that starts with NAME.
std::string ProcLine(pid_t pid, const std::string& file, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name, 0) == 0) return line;
  }
  return "";
}

TEST(WebServer, EachQxMainRunsWithinItsLimits) {
  ServerProcess server;
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(client.WaitForScreen("MAIN MENU"));
  const auto qxmains = server.Children();
  ASSERT_EQ(qxmains.size(), 1u);
  const pid_t pid = qxmains[0];
  EXPECT_EQ(ProcLine(pid, "status", "NoNewPrivs:"), "NoNewPrivs:\t1");
  EXPECT_NE(ProcLine(pid, "limits", "Max core file size").find(" 0 "), std::string::npos)
      << ProcLine(pid, "limits", "Max core file size");
  EXPECT_NE(ProcLine(pid, "limits", "Max cpu time").find(" 600 "), std::string::npos)
      << ProcLine(pid, "limits", "Max cpu time");
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_NE(ProcLine(pid, "limits", "Max address space").find(" 536870912 "), std::string::npos)
      << ProcLine(pid, "limits", "Max address space");
#endif
  // A plain environment of its own: nothing of the server's.
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
  const std::string environment((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(environment.find("TERM=xterm-256color"), std::string::npos);
  EXPECT_EQ(environment.find("TMPDIR="), std::string::npos);
}

TEST(WebServer, ATopicProgramsStandInLeadsBackToTheMainMenu) {
  ServerProcess server;
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(client.Play({{"MAIN MENU", "1\r"}, {"Hit <RETURN> to go back to the main menu.", "\r"}}))
      << client.ScreenText();
  EXPECT_TRUE(client.WaitForScreen("MAIN MENU")) << client.ScreenText();
  EXPECT_EQ(server.Children().size(), 1u);
}

TEST(WebServer, ClosingTheTabEndsItsQxMainAndRemovesItsFolderEvenMidPlot) {
  ServerProcess server;
  WebClient stays;
  ASSERT_TRUE(stays.Connect(server, server.Token(), server.Origin()));
  {
    WebClient leaves;
    ASSERT_TRUE(leaves.Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(leaves.Play(kToThePlot)) << leaves.ScreenText();
    ASSERT_TRUE(leaves.RunUntil([&] { return leaves.SawSixel(); })) << leaves.ScreenText();
    // The client goes without a word, in the middle of the picture.
  }
  EXPECT_TRUE(Eventually([&] { return server.Children().size() == 1 && SessionFolders(server).size() == 1; }))
      << Join(server.LeftBehind());
  ASSERT_TRUE(stays.WaitForScreen("MAIN MENU"));
  stays.Type("4\r");
  EXPECT_TRUE(stays.WaitForScreen("4. FOURIER ANALYSIS")) << stays.ScreenText();
}

TEST(WebServer, HostileFramesEndOnlyTheirOwnSession) {
  ServerProcess server;
  WebClient other;
  ASSERT_TRUE(other.Connect(server, server.Token(), server.Origin()));
  ASSERT_TRUE(other.WaitForScreen("MAIN MENU"));

  {  // One megabyte of garbage in one frame: refused before it is read.
    WebClient garbage;
    ASSERT_TRUE(garbage.Connect(server, server.Token(), server.Origin()));
    garbage.SendFrame(std::string(1 << 20, '\x07'), true);
    EXPECT_TRUE(garbage.WaitClosed());
  }
  {  // Frames that are no message at all are dropped; the session goes on.
    WebClient odd;
    ASSERT_TRUE(odd.Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(odd.WaitForScreen("MAIN MENU"));
    for (const char* frame : {"", "x", "s99999,99999", "p/bin/sh", "s9"}) odd.SendFrame(frame);
    odd.SendFrame("k4\r", true);
    odd.Type("4\r");
    EXPECT_TRUE(odd.WaitForScreen("4. FOURIER ANALYSIS")) << odd.ScreenText();
  }
  {  // A flood of cell sizes is taken a few at a time.
    WebClient flood;
    ASSERT_TRUE(flood.Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(flood.WaitForScreen("MAIN MENU"));
    for (int i = 0; i < 2000; ++i) flood.SendFrame(i % 2 ? "s9,18" : "s10,20");
    flood.Type("4\r");
    EXPECT_TRUE(flood.WaitForScreen("4. FOURIER ANALYSIS")) << flood.ScreenText();
  }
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
  std::filesystem::rename(folders[0] + "/QX-0001.tmp", folders[0] + "/QX-0001.txt");
  ASSERT_TRUE(client.RunUntil([&] { return client.LastText() == "{\"kept\":[\"QX-0001.txt\"]}"; }))
      << client.LastText();

  const std::string query = "?token=" + server.Token() + "&session=" + client.SessionId();
  EXPECT_EQ(HttpGet(server.Port(), "/kept/QX-0001.txt" + query), std::make_pair(200, std::string("kept text screen")));
  EXPECT_EQ(HttpGet(server.Port(), "/kept/QX-0002.txt" + query).first, 404);
  EXPECT_EQ(HttpGet(server.Port(), "/kept/QXDAT" + query).first, 404);
  EXPECT_EQ(HttpGet(server.Port(), "/kept/..%2FQXDAT" + query).first, 404);
  EXPECT_EQ(
      HttpGet(server.Port(), "/kept/QX-0001.txt?token=" + server.Token() + "&session=" + std::string(32, 'a')).first,
      404);
}

TEST(WebServer, AFullServerSaysSoAndTakesNoMoreSessions) {
  ServerProcess server({"--max-sessions", "1"});
  WebClient first;
  ASSERT_TRUE(first.Connect(server, server.Token(), server.Origin()));
  EXPECT_EQ(UpgradeStatus(server.Port(), server.Token(), server.Origin()), 503);
  WebClient second;
  EXPECT_FALSE(second.Connect(server, server.Token(), server.Origin()));
  const auto [status, body] = HttpGet(server.Port(), "/?token=" + server.Token());
  EXPECT_EQ(status, 503);
  EXPECT_NE(body.find("QX is full"), std::string::npos) << body;
  EXPECT_EQ(server.Children().size(), 1u);
}

TEST(WebServer, ATeachersSetupFileIsEverySessionsQxdat) {
  const auto file = std::filesystem::temp_directory_path() / ("qx-web-setup-" + std::to_string(::getpid()));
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
  const std::vector<pid_t> qxmains = server.Children();
  ASSERT_EQ(qxmains.size(), 3u);
  EXPECT_EQ(server.Stop(), 0);
  for (pid_t pid : qxmains) EXPECT_NE(::kill(pid, 0), 0) << "QXMAIN " << pid << " still runs";
  EXPECT_TRUE(server.LeftBehind().empty()) << Join(server.LeftBehind());
  for (auto& client : clients) {
    ASSERT_TRUE(client->WaitClosed());
    EXPECT_EQ(client->CloseReason(), "The QX server has stopped.");
  }
}

}  // namespace
}  // namespace qx::web::test
