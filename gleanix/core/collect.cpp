/*
 * Polls chassis nodes one at a time through one shared HTTP client, either to fetch configurations
 * or to send a save command. CollectAll readies the archive and gets the run folder from
 * RotateArchive before the first node, since CollectNode writes there. For a node, Login comes
 * before Download or Post, because the session cookie it obtains lives in the client. A node's
 * failure is reported through RunUi and the pass moves on; a false return from Step ends the pass
 * between nodes.
 */
#include "core/collect.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/archive.h"
#include "core/safe_file.h"

namespace gleanix {

namespace fs = std::filesystem;

namespace {

// The value is a count of nodes, not a share of the total: the first node gives 0, the fifth 4,
// and from the hundredth on it stays at 99.
int progress_value(int32_t finishedBefore) { return std::min<int32_t>(finishedBefore, 99); }

bool has_nodes(const GroupList& groups) {
  return std::any_of(groups.begin(), groups.end(), [](const GroupParams& g) { return !g.nodes.empty(); });
}

}  // namespace

std::string ResultText(const RunCounts& c) {
  return "Успешно опрошено " + std::to_string(c.success) + " из " + std::to_string(c.total) + " узлов";
}

bool CollectNode(RunUi& ui, HttpClient& client, bool saveRepeats, const NodeParams& node, const fs::path& runFolder) {
  ui.Log(node.name + "\n");
  // The address is pasted into the URL as it stands, so it is checked before any request is made.
  if (!IsValidAddress(node.ip)) {
    ui.Log(msg::kBadAddress);
    return false;
  }
  switch (client.Login(node.ip, node.login, node.password)) {
    case LoginResult::Unreachable:
      ui.Log(msg::kUnreachable);
      return false;
    case LoginResult::Refused:
      ui.Log(msg::kLoginRefused);
      return false;
    case LoginResult::Ok:
      ui.Log(msg::kLoginOk);
      break;
  }

  fs::path path = runFolder / ConfigFileName(node.name);
  // The final name is settled here, so the checks, the temporary file and the rename below all
  // refer to the same path.
  if (saveRepeats) path = UniqueXmlName(path);
  // The body goes to a new file beside the target and takes the target's name only when
  // it came whole: a failed download leaves no cut file, and the day's earlier file of
  // the node stays. Whatever stands at the target that is not a regular file (a link, a
  // pipe) is refused, never written through.
  std::string why;
  fs::path temp;
  std::FILE* f = IsAbsentOrRegular(path, &why) ? CreateTempBeside(path, temp, &why) : nullptr;
  if (f == nullptr) {
    ui.Log(msg::kNoOutputFile);
    ui.Log(why + "\n");
    return false;
  }
  ui.Log(msg::kOutputFile);

  Transfer tr = client.Download(node.ip, "/config.xml", f, kDownloadTimeouts);
  // Buffered bytes may meet a full disk only at the flush or the close, so both results count. The
  // close has its own statement so that it runs even when the flush failed.
  const bool flushed = std::fflush(f) == 0 && std::ferror(f) == 0;
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  // Called once the stream is closed. A failed removal is ignored, and the false it returns lets a
  // caller log and leave in one statement.
  auto fail = [&](std::string_view text) {
    fs::remove(temp, ec);
    ui.Log(text);
    return false;
  };
  // The order picks the message: an oversized body or a failed write also leaves completed false,
  // and would be logged as a plain download failure if that were tested first.
  if (tr.tooLarge) return fail(msg::kTooLarge);
  if (tr.writeFailed || !flushed || !closed) return fail(msg::kWriteFailed);
  if (!tr.completed) return fail(msg::kDownloadFailed);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved first, because the removal and logging inside fail may overwrite errno.
    const int e = errno;
    fail(msg::kNoOutputFile);
    ui.Log(path.string() + ": " + ErrnoText(e) + "\n");
    return false;
  }
  const auto size = fs::file_size(path, ec);
  // ec is tested before size, which means nothing when file_size fails. A file of 499 bytes is
  // rejected, one of 500 passes.
  if (ec || tr.status < 200 || tr.status > 299 || size < static_cast<std::uintmax_t>(kMinConfigSize)) {
    ui.Log(msg::kNotFound);
    return false;
  }
  ui.Log(msg::kReceived);
  ui.Log("\n");
  return true;
}

RunResult CollectAll(RunUi& ui, const CollectionOrder& order) {
  RunResult result;
  // Stands in when the order brings no counters. Counters from the caller are added to, not set to
  // zero first.
  RunCounts scratch;
  RunCounts& counts = order.counts != nullptr ? *order.counts : scratch;

  auto client = HttpClient::Create();
  if (!client) return result;

  const std::string date = order.dateText.empty() ? TodayText() : order.dateText;
  const fs::path archive = ArchiveFolder(order.saveFolder, order.programFolder);
  std::error_code ec;
  CreatePrivateFolder(archive, ec);
  if (ec || !fs::is_directory(archive, ec)) {
    ui.Log("Не удалось создать папку архива " + archive.string() + "\n");
    ui.Log(msg::kNoRun);
    return result;
  }

  RotateResult rot = RotateArchive(date, archive, order.keptCount, has_nodes(order.groups));
  if (!rot.ok) {
    ui.Log(rot.error + "\n");
    ui.Log(msg::kNoRun);
    return result;
  }
  result.started = true;
  result.runFolder = rot.runFolder;

  ui.Begin();
  int32_t finished = 0;
  bool cancelled = false;
  for (const auto& group : order.groups) {
    ui.Log(std::string(msg::kGroup) + group.name + "\n");
    for (const auto& node : group.nodes) {
      ++counts.total;
      if (CollectNode(ui, *client, order.saveRepeats, node, rot.runFolder)) ++counts.success;
      // Asked after the node is counted, so a cancel still includes the node just polled.
      if (!ui.Step(progress_value(finished++))) {
        cancelled = true;
        break;
      }
    }
    // The inner break leaves one group's loop; the flag carries the cancel out of the outer one.
    if (cancelled) break;
  }
  result.cancelled = cancelled;
  ui.End();
  client.reset();

  std::string why;
  // Also written after a cancel, with the nodes tried so far: stopping after 3 of 10 gives a total
  // of 3. A failure here is logged and leaves the result as it is.
  if (!WriteNodeCounts(rot.runFolder, counts.success, counts.total, &why)) {
    ui.Log(msg::kCountsFailed);
    ui.Log(why + "\n");
  }
  return result;
}

std::string NotOkLine(const NodeParams& node, std::string_view why) {
  return "Not OK: " + node.name + " (" + node.ip + ") — " + std::string(why) + "\n";
}

bool SaveNode(RunUi& ui, HttpClient& client, const NodeParams& node) {
  if (!IsValidAddress(node.ip)) {
    ui.Out(NotOkLine(node, "неверный адрес блока"));
    return false;
  }
  switch (client.Login(node.ip, node.login, node.password)) {
    case LoginResult::Unreachable:
      ui.Out(NotOkLine(node, "блок недоступен"));
      return false;
    case LoginResult::Refused:
      ui.Out(NotOkLine(node, "авторизация не пройдена"));
      return false;
    case LoginResult::Ok:
      break;
  }
  // No answer string is passed, so the body is dropped; a completed transfer counts as done
  // whatever its HTTP status.
  Transfer tr = client.Post(node.ip, SaveAllBody(), kSaveAllTimeouts, nullptr);
  // A command that did not reach the chassis is a failure like the others, not silence.
  if (!tr.completed) ui.Out(NotOkLine(node, "команда сохранения не выполнена"));
  return tr.completed;
}

bool SaveAllNodes(RunUi& ui, const GroupList& groups) {
  auto client = HttpClient::Create();
  if (!client) return false;
  ui.Begin();
  int32_t finished = 0;
  bool cancelled = false;
  for (const auto& group : groups) {
    for (const auto& node : group.nodes) {
      // The result is not used: SaveNode has already printed its failure line, and one bad node
      // does not stop the pass.
      SaveNode(ui, *client, node);
      if (!ui.Step(progress_value(finished++))) {
        cancelled = true;
        break;
      }
    }
    if (cancelled) break;
  }
  ui.Finish(!cancelled);
  client.reset();
  ui.End();
  return true;
}

}  // namespace gleanix
