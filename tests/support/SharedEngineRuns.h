#pragma once
// Engine runs shared by the rows of a table. Rows whose vectors differ only in their own folders
// (the output folder, a temporary folder) make the same output, so the engine runs once per
// distinct vector in the process: a later row checks the output (and what was read from it) of
// the row that ran it, and every row names that row on a line of the test output.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <cstdio>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora::test {

// One run: the row that made it, whether the engine succeeded, and its output.
struct SharedEngineRun {
    QString row;
    bool succeeded = false;
    QString output;
};

// The vector with each of the row's own paths put as its placeholder. The longest path goes
// first, as one folder's name may begin another's ("work/Row-1" and "work/Row-12").
inline QString sharedEngineRunKey(QStringList vector, std::vector<std::pair<QString, QString>> ownPaths)
{
    std::sort(ownPaths.begin(), ownPaths.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (QString &word : vector) {
        for (const auto &[path, placeholder] : ownPaths) {
            if (!path.isEmpty())
                word.replace(path, placeholder);
        }
    }
    return vector.join(QLatin1Char('\n'));
}

// The run of the key: an earlier row's, else a new one by `run` (which returns whether the engine
// succeeded) with `output` as its output. Prints "<row>: run of <row that ran it>". Each call site
// keeps its own runs (a lambda is a type of its own), so two tables never share one.
template <typename Run>
const SharedEngineRun &sharedEngineRun(const QString &key, const QString &row, const QString &output, Run &&run)
{
    static std::map<QString, SharedEngineRun> runs;
    auto [found, fresh] = runs.try_emplace(key);
    if (fresh) {
        found->second.row = row;
        found->second.output = output;
        found->second.succeeded = run();
    }
    std::printf("%s: run of %s\n", qPrintable(row), qPrintable(found->second.row));
    return found->second;
}

// A reading of a shared output (its probe, its tone), made once per output: the rows of one run
// check the same file. Each call site keeps its own readings.
template <typename Read, typename Value = std::decay_t<std::invoke_result_t<Read &>>>
const Value &readOnce(const QString &output, Read &&read)
{
    static std::map<QString, Value> readings;
    auto found = readings.find(output);
    if (found == readings.end())
        found = readings.emplace(output, read()).first;
    return found->second;
}

} // namespace velmora::test
