// Build-time generator of KWDVDArgvAssemblerTable.
//
//   gen_dvd_table <dvd_builder_table.tsv> <output.cpp>
//
// Reads the tab-separated DVD builder table (columns row, name, road, via, kind, entry_function,
// builder; one header line) and writes the C++ definition of the table. The data is checked
// first, and any fault stops the build with a message naming the line: rows must be numbered
// 1, 2, 3, ... in order, every field filled, names and entry functions C identifiers, the kind
// "plain" or "asserting", and a name may repeat only in a row identical to its first one. Rows of
// one name share one pending stand-in (the first row's), so that they resolve alike.
//
// Plain standard C++ with no dependency: it runs on the build machine before the library exists.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const kHeader = "row\tname\troad\tvia\tkind\tentry_function\tbuilder";
constexpr size_t kColumnCount = 7;

struct Row {
    int number = 0;
    std::string name, road, via, kind, entryFunction, builder;

    bool sameDataAs(const Row &other) const
    {
        return name == other.name && road == other.road && via == other.via && kind == other.kind
            && entryFunction == other.entryFunction && builder == other.builder;
    }
};

std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

bool isIdentifier(const std::string &text)
{
    if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool parseRowNumber(const std::string &text, int *number)
{
    if (text.empty() || text.size() > 6)
        return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    *number = value;
    return true;
}

// A C++ string literal of the text: quotes, backslashes and anything outside printable ASCII
// escaped, so that no field can end the literal or the line.
std::string literal(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

int fail(const std::string &path, int line, const std::string &message)
{
    std::cerr << path << ":" << line << ": " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: gen_dvd_table <dvd_builder_table.tsv> <output.cpp>\n";
        return 2;
    }
    const std::string inputPath = argv[1];
    const std::string outputPath = argv[2];

    std::ifstream input(inputPath, std::ios::binary);
    if (!input)
        return fail(inputPath, 0, "cannot be read");

    std::vector<Row> rows;
    std::map<std::string, size_t> firstIndexOfName;
    std::vector<size_t> pendingIndex;
    std::string line;
    int lineNumber = 0;
    while (std::getline(input, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (lineNumber == 1) {
            if (line != kHeader)
                return fail(inputPath, lineNumber, std::string("the header must be \"") + kHeader + "\"");
            continue;
        }
        if (line.empty())
            continue;
        const std::vector<std::string> fields = splitTabs(line);
        if (fields.size() != kColumnCount)
            return fail(inputPath, lineNumber, "expected 7 tab-separated fields, found " + std::to_string(fields.size()));
        for (const std::string &field : fields) {
            if (field.empty())
                return fail(inputPath, lineNumber, "empty field");
        }
        Row row;
        if (!parseRowNumber(fields[0], &row.number))
            return fail(inputPath, lineNumber, "row number \"" + fields[0] + "\" is not a number");
        if (row.number != static_cast<int>(rows.size()) + 1)
            return fail(inputPath, lineNumber, "row " + fields[0] + " out of order: expected "
                            + std::to_string(rows.size() + 1));
        row.name = fields[1];
        row.road = fields[2];
        row.via = fields[3];
        row.kind = fields[4];
        row.entryFunction = fields[5];
        row.builder = fields[6];
        if (!isIdentifier(row.name))
            return fail(inputPath, lineNumber, "name \"" + row.name + "\" is not an identifier");
        if (!isIdentifier(row.entryFunction))
            return fail(inputPath, lineNumber, "entry function \"" + row.entryFunction + "\" is not an identifier");
        if (row.kind != "plain" && row.kind != "asserting")
            return fail(inputPath, lineNumber, "kind \"" + row.kind + "\" is neither plain nor asserting");

        const auto [it, isNew] = firstIndexOfName.emplace(row.name, rows.size());
        if (!isNew && !row.sameDataAs(rows[it->second]))
            return fail(inputPath, lineNumber, "name " + row.name + " repeats row "
                            + std::to_string(rows[it->second].number) + " with different data");
        pendingIndex.push_back(it->second);
        rows.push_back(row);
    }
    if (rows.empty())
        return fail(inputPath, lineNumber, "no rows");

    std::ostringstream out;
    out << "// Generated by tools/gen_dvd_table from resources/data/dvd_builder_table.tsv; edit the data.\n\n"
        << "#include \"convertAndProfile/encoder/KWArgvAssemblerTables.h\"\n\n"
        << "#include <iterator>\n\n"
        << "const KWDVDArgvAssemblerRow KWDVDArgvAssemblerTable[] = {\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        out << "    {" << row.number << ", " << literal(row.name) << ", " << literal(row.road) << ", "
            << literal(row.via) << ", " << literal(row.kind) << ", " << literal(row.entryFunction) << ", "
            << literal(row.builder) << ", KWPendingDVDArgvAssembler<" << pendingIndex[i] << ">},\n";
    }
    out << "};\n"
        << "static_assert(std::size(KWDVDArgvAssemblerTable) == kKWDVDArgvAssemblerRowCount,\n"
        << "              \"dvd_builder_table.tsv and kKWDVDArgvAssemblerRowCount disagree\");\n";

    const std::string text = out.str();
    std::ifstream previous(outputPath, std::ios::binary);
    if (previous) {
        std::ostringstream existing;
        existing << previous.rdbuf();
        if (existing.str() == text)
            return 0;   // unchanged: keep the file's time so that nothing rebuilds
    }
    std::ofstream output(outputPath, std::ios::binary | std::ios::trunc);
    output << text;
    output.close();
    if (!output)
        return fail(outputPath, 0, "cannot be written");
    return 0;
}
