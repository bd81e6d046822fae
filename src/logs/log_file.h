#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "logs/block_cache.h"
#include "logs/char_decoder.h"
#include "logs/encoding.h"
#include "logs/indexer.h"
#include "logs/line.h"
#include "logs/line_breaks.h"
#include "logs/line_index.h"
#include "logs/line_sequence.h"
#include "platform/read_only_file.h"

namespace vyn::logs {

// A log shown from its file: bytes are read when asked for, through a bounded cache, and lines
// are found by looking for their breaks around the place asked for, so that the end of a log of
// any size shows at once and memory does not grow with the log. A worker counts the lines
// meanwhile (LineIndex), which gives the view its line numbers.
//
// What is shown is the file up to size(); the file may grow beyond it, be cut short, or be
// replaced under its name: refresh() looks and says which.
//
// One thread uses it (the view's); only its indexer runs on a worker.
class LogFile : public LineSequence {
 public:
  struct Opened {
    std::unique_ptr<LogFile> log;
    platform::FileProblem problem = platform::FileProblem::none;
    std::string reason;
  };
  // Opens the file and counts its tail at once. `measure` gives the font's measure, so that the
  // worker can find the widest line; without it no line is measured.
  static Opened open(const std::string& path, MeasureFactory measure = {});
  ~LogFile() override;

  const std::string& path() const { return file_->path(); }
  const DetectedEncoding& encoding() const { return encoding_; }
  const CharDecoder& decoder() const { return decoder_; }
  std::shared_ptr<const platform::ReadOnlyFile> file() const { return file_; }
  // Where the first line starts (after a byte-order mark) and where the log ends as shown.
  std::uint64_t begin() const { return encoding_.bom; }
  std::uint64_t size() const { return size_; }

  // Lines by their starts.
  std::uint64_t line_start_at(std::uint64_t offset);
  std::uint64_t first_line() override { return begin(); }
  std::uint64_t last_line() override;
  std::optional<std::uint64_t> next_line(std::uint64_t start) override;
  std::optional<std::uint64_t> previous_line(std::uint64_t start) override;
  std::uint64_t line_near(std::uint64_t offset) override { return line_start_at(offset); }
  // Where the line that starts at `start` ends (its break, or the end of the log).
  std::uint64_t line_end(std::uint64_t start);
  // The line that starts at `start` (which must be a line's start).
  std::shared_ptr<const Line> line(std::uint64_t start);

  // Line numbers: exact where the lines have been counted, else estimated.
  LineIndex::Numbers index_numbers() const { return index_->numbers(); }
  bool counted(std::uint64_t start) const;
  double line_number(std::uint64_t start) override;
  double line_count() override { return index_->numbers().total_breaks() + 1; }
  std::uint64_t line_at_number(double number) override;
  // Where the lines of errors are in the part counted so far: each a share of the lines, 0 to 1.
  std::vector<double> error_marks();
  // Bytes of lines held for drawing (at most 24 MB and a piece; the cache of blocks holds another 8
  // MB).
  std::size_t held_bytes() const { return line_bytes_; }
  // The widest line measured so far.
  double widest() const { return index_->numbers().widest; }

  // What a fresh look at the file found.
  enum class Change {
    none,
    grew,        // lines were added: size() is now the file's size
    truncated,   // the file is shorter than what is shown
    replaced,    // another file stands under the name (rotated), or the start was rewritten
    missing,     // nothing stands under the name for now (a rotation under way)
    unreadable,  // the file under the name cannot be read
  };
  struct Refresh {
    Change change = Change::none;
    std::string reason;
  };
  Refresh refresh();

 private:
  LogFile(std::unique_ptr<platform::ReadOnlyFile> file, DetectedEncoding encoding,
          platform::FileState state, std::string head, MeasureFactory measure);

  // The first and the last line break that starts in [from, to).
  std::optional<Break> next_break(std::uint64_t from, std::uint64_t to);
  std::optional<Break> last_break(std::uint64_t from, std::uint64_t to);
  // Where the piece of a line that starts at `start` ends, and where the next one starts.
  struct PieceEnd {
    std::uint64_t end;
    std::uint64_t next;
    bool last;  // the log's last piece
    bool cut;   // ended at a cut, not a break
  };
  PieceEnd piece_end(std::uint64_t start);
  // Line breaks that start in [from, to) of one block.
  std::uint64_t breaks_between(std::uint64_t from, std::uint64_t to);
  // The start of the line after the n-th break (1-based) of block `block`, counted from the
  // block's start.
  std::uint64_t after_break(std::uint64_t block, std::uint64_t n);
  std::string read_bytes(std::uint64_t from, std::uint64_t to);

  std::shared_ptr<platform::ReadOnlyFile> file_;
  DetectedEncoding encoding_;
  CharDecoder decoder_;
  BreakFinder breaks_;
  std::uint64_t size_;
  platform::FileState state_;
  std::string head_;  // the first bytes, to tell a file rewritten from its start
  BlockCache cache_;
  std::shared_ptr<LineIndex> index_;
  std::unique_ptr<Indexer> indexer_;

  // Lines read last, up to a bound of bytes (the lines in sight always).
  using CachedLine = std::pair<std::uint64_t, std::shared_ptr<const Line>>;
  std::list<CachedLine> line_order_;
  std::unordered_map<std::uint64_t, std::list<CachedLine>::iterator> lines_;
  std::size_t line_bytes_ = 0;
  // The last line's start, found once for the size shown (a view asks for it often).
  std::optional<std::uint64_t> last_line_;
};

// Words for a problem that keeps a log from being read: "does not exist", "is a folder".
std::string describe(platform::FileProblem problem, const std::string& reason);

}  // namespace vyn::logs
