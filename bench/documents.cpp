#include "bench/documents.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "document/document_limits.h"

namespace bench_documents {
namespace {

std::string folder(std::size_t i) { return "C:\\Data\\Project " + std::to_string(i) + "\\"; }
std::string file(std::size_t i) { return "C:\\Data\\Files\\report-" + std::to_string(i) + ".docx"; }
std::string display(std::size_t i) { return "Vendor " + std::to_string(i); }
std::string common(std::size_t i) { return "CN=Vendor " + std::to_string(i) + ", O=Vendor Inc"; }

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::string cdata_element(const char* name, const std::string& text) {
    return std::string("<") + name + "><![CDATA[" + text + "]]></" + name + ">";
}

// The section as one line, holding the lists as given.
std::string compact_section(const settings_lists& lists) {
    std::string text =
        "<cloudscan><enabled>1</enabled><detect_level>3</detect_level><type>cloud</type>"
        "<response_timeout>30</response_timeout><when><executables_on_removable_media>1"
        "</executables_on_removable_media><executables_on_mapped_nw_drives>1</"
        "executables_on_mapped_nw_drives>"
        "<web_downloads>1</web_downloads><email_downloads>0</email_downloads></when><remediation>"
        "<action>quarantine</action><on_error>block</on_error></remediation><submit_by_extensions>"
        "<enabled>1</enabled><use_custom_extensions>1</use_custom_extensions>"
        "<custom_extensions>exe,dll,js</custom_extensions></submit_by_extensions><exceptions>"
        "<exclude_files_from_trusted_sources>1</"
        "exclude_files_from_trusted_sources><trusted_sources>";
    for (const auto& [name, signer] : lists.trusted_sources)
        text += "<trusted_source>" + cdata_element("display_name", name) + "<signing_cert>" +
                cdata_element("common_name", signer) + "</signing_cert></trusted_source>";
    text += "</trusted_sources><exclude_files_and_folders>1</exclude_files_and_folders><folders>";
    for (const auto& path : lists.folders) text += cdata_element("folder", path);
    text += "</folders><files>";
    for (const auto& path : lists.files) text += cdata_element("file", path);
    return text + "</files></exceptions></cloudscan>";
}

std::string compact_configuration(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><orvane_configuration>"
           "<orvane_version>6.0.0</orvane_version>" +
           inner + "</orvane_configuration>";
}

// The text as TinyXML's SaveFile lays it out, which is the layout every exported file has.
std::string as_saved(const std::string& text) {
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error())
        throw std::runtime_error(std::string("a benchmark document does not parse: ") +
                                 document.ErrorDesc());
    char* memory = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&memory, &size);
    if (stream == nullptr || !document.SaveFile(stream) || std::fclose(stream) != 0)
        throw std::runtime_error("cannot print a benchmark document");
    std::string saved(memory, size);
    std::free(memory);
    return saved;
}

// Other sections of the product: the settings a configuration carries beside this module's.
std::string other_sections(std::size_t bytes, bool non_ascii) {
    std::string text = "<antivirus><real_time_protection>";
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        text += "<!-- rule " + n + " --><rule id=\"" + n +
                "\" enabled=\"1\" level=\"high\"><name>Rule " + n +
                (non_ascii ? " \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC" : "") +
                "</name><action>block &amp; report</action><scope><path>C:\\Program Files\\App " +
                n +
                "\\</path><extensions>exe,dll,sys</extensions></scope><timeout>30</timeout></rule>";
    }
    return text + "</real_time_protection></antivirus><update><server>https://updates.example/" +
           "</server><interval>3600</interval></update>";
}

}  // namespace

const char* layout_name(layout shape) { return shape == layout::indented ? "indented" : "compact"; }

settings_lists lists_for(std::size_t items, layout shape) {
    settings_lists lists;
    for (std::size_t i = 0; i < items; ++i) {
        lists.folders.push_back(folder(i));
        lists.files.push_back(file(i));
    }
    for (std::size_t i = 0; i < items / 10; ++i)
        lists.trusted_sources.emplace_back(display(i), common(i));
    if (shape == layout::indented) {
        // An exported document holds the lists as the import stored them: in ordinal order, which
        // for ASCII text is the order of its bytes.
        std::sort(lists.folders.begin(), lists.folders.end());
        std::sort(lists.files.begin(), lists.files.end());
    }
    if (shape == layout::compact) {
        std::mt19937_64 random(items);
        std::shuffle(lists.folders.begin(), lists.folders.end(), random);
        std::shuffle(lists.files.begin(), lists.files.end(), random);
        std::shuffle(lists.trusted_sources.begin(), lists.trusted_sources.end(), random);
    }
    return lists;
}

std::string configuration(std::size_t items, layout shape) {
    const std::string text = compact_configuration(compact_section(lists_for(items, shape)));
    return shape == layout::indented ? as_saved(text) : text;
}

std::string unslashed_folders(std::size_t items) {
    std::string text = "<cloudscan><exceptions><folders>";
    text.reserve(items * 40);
    for (std::size_t i = 0; i < items; ++i) {
        std::string path = folder(i);
        path.pop_back();
        text += "<folder>" + path + "</folder>";
    }
    return compact_configuration(text + "</folders></exceptions></cloudscan>");
}

settings_lists small_lists() {
    settings_lists lists;
    for (std::size_t i = 0; i < 5; ++i) {
        lists.folders.push_back(folder(i));
        lists.files.push_back(file(i));
    }
    lists.trusted_sources.emplace_back(display(1), common(1));
    lists.trusted_sources.emplace_back(display(2), common(2));
    return lists;
}

std::string small_configuration(bool non_ascii) {
    return as_saved(
        compact_configuration(other_sections(28000, non_ascii) + compact_section(small_lists())));
}

std::vector<construct_document> construct_documents(std::size_t bytes) {
    const auto root = [bytes](const std::string& piece, const std::string& prolog = "") {
        return prolog + "<r>" + repeated(piece, std::max<std::size_t>(1, bytes / piece.size())) +
               "</r>";
    };
    std::string full_tag = "<e";
    for (std::size_t i = 0; i < max_attributes_per_element; ++i)
        full_tag += " a" + std::to_string(i) + "=\"v\"";
    full_tag += "/>";
    std::string bomb = "<r";
    for (std::size_t i = 0; bomb.size() < bytes; ++i) bomb += " a" + std::to_string(i) + "=\"v\"";
    bomb += "/>";
    const std::string deep =
        repeated("<d>", max_element_depth - 1) + "x" + repeated("</d>", max_element_depth - 1);
    const std::string letters =
        "abcdefghij klmnopqrst uvwxyz ABCDEFGHIJ KLMNOPQRST UVWXYZ 0123456789 ";
    const std::size_t items = std::max<std::size_t>(1, bytes / 150);

    std::vector<construct_document> documents = {
        {"configuration, indented", configuration(items, layout::indented)},
        {"configuration, compact", configuration(items, layout::compact)},
        {"elements without content", root("<a/>")},
        {"nested elements", root("<a><b><c>1</c></b></a>")},
        {"long names", root("<" + std::string(2000, 'n') + "/>")},
        {"attributes, the most allowed on each element", root(full_tag)},
        {"attributes, all on one element (refused)", bomb},
        {"long attribute values", root("<a v=\"" + std::string(60000, 'v') + "\"/>")},
        {"text", root("<t>" + repeated(letters, 16) + "</t>")},
        {"text, white space runs",
         root("<t>" + repeated("x" + std::string(60, ' '), 16) + "</t>\n")},
        {"text, non-ASCII",
         root("<t>" + repeated("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC ", 80) + "</t>",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>")},
        {"character references", root("<t>" + repeated("&amp;&lt;&#x41;&#66;&quot;", 40) + "</t>")},
        {"CDATA", root("<t><![CDATA[" + repeated(letters, 16) + "]]></t>")},
        {"comments", root("<!-- " + repeated(letters, 2) + " -->")},
        {"processing instructions", root("<?pi " + repeated(letters, 2) + " ?>")},
        {"100 levels deep, repeated", root(repeated("<d>", 100) + "x" + repeated("</d>", 100))},
        {"500 levels deep, repeated (refused)", root(deep)},
        {"elements 30 levels deep",
         repeated("<d>", 29) + repeated("<a/>", bytes / 4) + repeated("</d>", 29)},
        {"elements 500 levels deep (refused)", repeated("<d>", max_element_depth - 1) +
                                                   repeated("<a/>", bytes / 4) +
                                                   repeated("</d>", max_element_depth - 1)},
    };
    return documents;
}

}  // namespace bench_documents
