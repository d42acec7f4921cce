// Build-time generator of KWDVDArgvAssemblerTable and of the entry functions of its rows.
//
//   gen_dvd_table <dvd_builder_table.tsv> <output.cpp> [<roads folder> [--hand-written NAME]...]
//
// Reads the tab-separated DVD builder table (columns row, name, road, via, kind, entry_function,
// builder; one header line) and writes the C++ definition of the table. With a roads folder it
// also writes, for each road, KWDVDArgvRoad<Road>.cpp: the entry function of every row of the
// road (a forwarder to the row's dispatcher, or to its builder when it has none, or an AVI codec
// picker; an "asserting" entry first refuses a missing item) and the road's binding list
// kKWDVDArgvRoad<Road>Builders (KWArgvBuilderRegistry.h). <Road> is the road's text with every
// word capitalised and everything but letters and digits dropped ("H.264, muxer \"psp\"" gives
// H264MuxerPsp). Entry functions named with --hand-written are written elsewhere and left out.
// The build compiles and registers only the roads whose builders exist. The data is checked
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
#include <set>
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

const char *const kPickerVia = "itself (AVI codec picker)";
const char *const kPickerBuilderPrefix = "DIVX->";

bool isPickerRow(const Row &row)
{
    return row.builder.rfind(kPickerBuilderPrefix, 0) == 0;
}

// The function an entry calls: the dispatcher or picker on the way, else the builder; empty for
// an entry that is itself a codec picker.
std::string calleeOf(const Row &row)
{
    if (row.via == kPickerVia)
        return std::string();
    return row.via != "-" ? row.via : row.builder;
}

std::string roadSlug(const std::string &road)
{
    std::string slug;
    bool wordStart = true;
    for (const char c : road) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            wordStart = true;
            continue;
        }
        slug += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        wordStart = false;
    }
    return slug;
}

// Writes the text unless the file already holds it (so that nothing rebuilds); false on failure.
bool writeIfChanged(const std::string &path, const std::string &text)
{
    std::ifstream previous(path, std::ios::binary);
    if (previous) {
        std::ostringstream existing;
        existing << previous.rdbuf();
        if (existing.str() == text)
            return true;
    }
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    output << text;
    output.close();
    return static_cast<bool>(output);
}

std::string roadFile(const std::string &road, const std::vector<const Row *> &rows)
{
    const std::string slug = roadSlug(road);
    std::ostringstream out;
    out << "// Generated by tools/gen_dvd_table from resources/data/dvd_builder_table.tsv; edit the data.\n"
        << "// The entry functions of the road \"" << road << "\" and its binding list.\n\n"
        << "#include \"convertAndProfile/encoder/KWArgvBuilderRegistry.h\"\n"
        << "#include \"convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvRouting.h\"\n\n";
    std::set<std::string> callees;
    for (const Row *row : rows) {
        const std::string callee = calleeOf(*row);
        if (!callee.empty() && callees.insert(callee).second)
            out << "KWArgument *" << callee << "(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);\n";
    }
    out << "\nnamespace {\n";
    for (const Row *row : rows) {
        const std::string &name = row->entryFunction;
        out << "\nKWArgument *" << name << "(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)\n{\n";
        if (row->kind == "asserting")
            out << "    if (!item)\n        return KWDVDArgvMissingItem(" << literal(name) << ");\n";
        const std::string callee = calleeOf(*row);
        if (callee.empty())
            out << "    return KWDVDPickAVIBuilder(" << literal(name) << ", item, titleIndex, options);\n";
        else
            out << "    return " << callee << "(item, titleIndex, options);\n";
        out << "}\n";
    }
    out << "\nconst KWArgvBuilderBinding k" << slug << "Bindings[] = {\n";
    for (const Row *row : rows)
        out << "    KW_ARGV_BUILDER(" << row->entryFunction << "),\n";
    out << "};\n\n} // namespace\n\n"
        << "extern const std::span<const KWArgvBuilderBinding> kKWDVDArgvRoad" << slug << "Builders(k" << slug << "Bindings);\n";
    return out.str();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::cerr << "usage: gen_dvd_table <dvd_builder_table.tsv> <output.cpp> [<roads folder> [--hand-written NAME]...]\n";
        return 2;
    }
    const std::string inputPath = argv[1];
    const std::string outputPath = argv[2];
    const std::string roadsFolder = argc > 3 ? argv[3] : std::string();
    std::set<std::string> handWritten;
    for (int i = 4; i < argc; ++i) {
        if (std::string(argv[i]) != "--hand-written" || i + 1 >= argc) {
            std::cerr << "gen_dvd_table: expected --hand-written NAME, found " << argv[i] << "\n";
            return 2;
        }
        handWritten.insert(argv[++i]);
    }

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
        if (row.via != "-" && row.via != kPickerVia && !isIdentifier(row.via))
            return fail(inputPath, lineNumber, "via \"" + row.via + "\" is not an identifier");
        if (row.via == kPickerVia && !isPickerRow(row))
            return fail(inputPath, lineNumber, "a codec picker entry needs a picker's builder");
        if (!isPickerRow(row) && !isIdentifier(row.builder))
            return fail(inputPath, lineNumber, "builder \"" + row.builder + "\" is not an identifier");
        if (isPickerRow(row) && row.via == "-")
            return fail(inputPath, lineNumber, "a picker's builder needs a picker on the way");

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

    if (!writeIfChanged(outputPath, out.str()))
        return fail(outputPath, 0, "cannot be written");
    if (roadsFolder.empty())
        return 0;

    // Each road's entries, once per entry function (a repeated name is one function), in table
    // order; roads in the order they first appear.
    std::vector<std::string> roads;
    std::map<std::string, std::vector<const Row *>> rowsOfRoad;
    std::set<std::string> written;
    for (const Row &row : rows) {
        if (!rowsOfRoad.count(row.road))
            roads.push_back(row.road);
        std::vector<const Row *> &list = rowsOfRoad[row.road];
        if (handWritten.count(row.entryFunction) || !written.insert(row.entryFunction).second)
            continue;
        list.push_back(&row);
    }
    std::set<std::string> slugs;
    for (const std::string &road : roads) {
        const std::string slug = roadSlug(road);
        if (slug.empty() || !slugs.insert(slug).second)
            return fail(inputPath, 0, "road \"" + road + "\" gives no file name of its own");
        const std::string path = roadsFolder + "/KWDVDArgvRoad" + slug + ".cpp";
        if (!writeIfChanged(path, roadFile(road, rowsOfRoad[road])))
            return fail(path, 0, "cannot be written");
    }
    return 0;
}
