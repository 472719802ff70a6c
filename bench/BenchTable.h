#pragma once
// How every benchmark measures and reports: ours and the peer by turns, in
// one run, so that both meet the same load; the medians of an odd number of
// rounds, never the best; one row per work in the form bench/run.sh gathers
// into its table:
//   ROW | work | ours | peer | ratio
// where the ratio is ours / peer in time (below 1: ours is faster).
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

constexpr int kRounds = 7;

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Medians {
  double ours = 0, peer = 0;
  std::vector<double> oursRuns, peerRuns;
};

// Rounds of Ours and Peer by turns, each giving its time (any unit, the
// same for both; negative stops with a failure); who goes first alternates.
inline bool ByTurns(int Rounds, const std::function<double()>& Ours, const std::function<double()>& Peer,
                    Medians& M) {
  for (int i = 0; i < Rounds; ++i) {
    const bool oursFirst = i % 2 == 0;
    const double a = oursFirst ? Ours() : Peer();
    const double b = oursFirst ? Peer() : Ours();
    if (a < 0 || b < 0) return false;
    M.oursRuns.push_back(oursFirst ? a : b);
    M.peerRuns.push_back(oursFirst ? b : a);
  }
  M.ours = Median(M.oursRuns);
  M.peer = Median(M.peerRuns);
  return true;
}

inline QString Value(double V, const char* Unit) {
  return QStringLiteral("%1 %2").arg(V, 0, 'f', V < 10 ? 2 : 1).arg(QLatin1String(Unit));
}

// One row of the table (times in Unit, the ratio of them).
inline void Row(const QString& Work, const QString& Ours, double OursValue, const QString& Peer, double PeerValue,
                const char* Unit = "ms") {
  std::printf("ROW | %s | %s: %s | %s: %s | %.2f\n", qPrintable(Work), qPrintable(Ours),
              qPrintable(Value(OursValue, Unit)), qPrintable(Peer), qPrintable(Value(PeerValue, Unit)),
              PeerValue > 0 ? OursValue / PeerValue : 0.0);
  std::fflush(stdout);
}

inline double MsSince(const QElapsedTimer& T) { return T.nsecsElapsed() / 1e6; }

// The whole life of a fresh process in milliseconds, start-up included;
// its standard output in *Out. -1 when it fails.
inline double ProcessMs(const QString& Program, const QStringList& Args, QByteArray* Out = nullptr) {
  QProcess p;
  QElapsedTimer t;
  t.start();
  p.start(Program, Args);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(Program), p.readAllStandardError().constData());
    return -1;
  }
  const double ms = MsSince(t);
  if (Out) *Out = p.readAllStandardOutput();
  return ms;
}

}  // namespace bench
