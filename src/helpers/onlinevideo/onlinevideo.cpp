// The online-video plug-in: a generic analyser of HTML5 video pages, loaded by the program as
// Contents/fws/onlinevideo.so (entry points and records in youtube/KWOnlineVideoPlugin.h).
//
// It fetches the page (http and https only, redirects too, at most 10; 10 MiB counted after
// decompression; 10 s to connect), parses it with libxml2's HTML parser and reads:
// - title: og:title, else <title>, cut to the field at a UTF-8 boundary;
// - covers: og:image and the first poster, in that order; an address that does not fit its
//   field is left out, never cut;
// - duration: og:video:duration;
// - streams: <video src>, <source src type> inside <video> or <audio>, <audio src> (quality
//   "audio") and og:video, in that order, each address once. Container from the MIME type or
//   the extension, codec from codecs= (audio/mp4 and .m4a without codecs= are AAC), height from
//   data-height or height (of the source, else of its media element), size from a HEAD request,
//   else from a GET of the range 0-0 (the total of Content-Range); a size above
//   KW_ONLINE_VIDEO_MAX_STREAM_SIZE is bogus and, like one never told, unknown (0).
// A page that cannot be read gives no record; GetLastFailure then tells why (not found, no
// answer, unknown host, another error status, too large).
// Addresses are resolved against the page's final address; only http and https ones are taken,
// each once, and at most the KW_ONLINE_VIDEO_MAX_STREAMS the program reads.
//
// Time: the whole analysis has one deadline (kAnalysisDeadlineMs from its start): the page and
// then the sizes, which are asked for several at once through libcurl's multi interface. A
// stream whose size has not arrived by the deadline has size 0 (unknown). A set cancel flag
// (SetCancelFlag) ends the analysis within one poll interval, between or during requests.
//
// Threads: analyses may run at once in one loaded copy. Nothing of an analysis is global: the
// proxy handed over by SetProxy and the cancel flag belong to the calling thread (the program
// calls them and the analysis on one thread), initialize and uninstall only count, and libcurl's
// and libxml2's global state is set up once and never ended (the program uses libcurl too).

#include "youtube/KWOnlineVideoPlugin.h"

#include <curl/curl.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#define KW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kMaxPageBytes = 10 * 1024 * 1024;
constexpr long kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kAnalysisDeadlineMs = 30000;
// Size requests in flight at once.
constexpr size_t kParallelSizeRequests = 16;
// How often a wait looks at the cancel flag and the deadline.
constexpr int kPollIntervalMs = 100;

using Clock = std::chrono::steady_clock;

std::once_flag g_globalInit;
std::atomic<int> g_initializeCount{0};
// "host:port" of the analysis running on this thread; empty: none.
thread_local char t_proxy[512];
// The program's cancel flag for the analysis running on this thread; null: none.
thread_local const int32_t *t_cancelFlag = nullptr;
// Why the last analysis on this thread could not read its page, and the HTTP status it got.
thread_local int32_t t_failure = KW_ONLINE_VIDEO_FAILURE_NONE;
thread_local int32_t t_failureStatus = 0;

bool cancelled()
{
    return t_cancelFlag && __atomic_load_n(t_cancelFlag, __ATOMIC_ACQUIRE) != 0;
}

// Milliseconds left until the deadline; 0 once it has passed.
long remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? long(left) : 0;
}

// ---- Text helpers ----

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The text cut to at most maxBytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string &text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

template <size_t N>
void copyField(char (&field)[N], const std::string &text)
{
    memset(field, 0, N);
    memcpy(field, text.data(), std::min(N - 1, text.size()));
}

// ---- HTTP ----

int abortWhenCancelled(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return cancelled() ? 1 : 0;
}

// The request ends by the deadline at the latest, and soon after the analysis is cancelled.
void commonOptions(CURL *easy, Clock::time_point deadline)
{
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, remainingMs(deadline)));
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0 (X11; Linux x86_64) Velmora");
    if (t_proxy[0]) {
        curl_easy_setopt(easy, CURLOPT_PROXY, t_proxy);
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    }
}

struct PageBody {
    std::string bytes;
    bool tooLarge = false;
};

size_t writePage(char *data, size_t size, size_t count, void *user)
{
    auto *body = static_cast<PageBody *>(user);
    const size_t length = size * count;
    if (body->bytes.size() + length > kMaxPageBytes) {
        body->tooLarge = true;
        return 0;
    }
    body->bytes.append(data, length);
    return length;
}

struct Page {
    std::string html;
    std::string address;   // after redirects
    std::string charset;   // from Content-Type, if any
};

// Why a page request failed, from libcurl's result and the status the server answered with.
int32_t failureOf(CURLcode result, long status, bool tooLarge)
{
    if (tooLarge)
        return KW_ONLINE_VIDEO_FAILURE_TOO_LARGE;
    switch (result) {
    case CURLE_OK:
        return status == 404 || status == 410 ? KW_ONLINE_VIDEO_FAILURE_NOT_FOUND : KW_ONLINE_VIDEO_FAILURE_HTTP_ERROR;
    case CURLE_COULDNT_RESOLVE_HOST:
        return KW_ONLINE_VIDEO_FAILURE_NO_HOST;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return KW_ONLINE_VIDEO_FAILURE_NO_ANSWER;
    case CURLE_ABORTED_BY_CALLBACK:   // cancelled: nobody reads the reason
        return KW_ONLINE_VIDEO_FAILURE_NONE;
    default:
        return KW_ONLINE_VIDEO_FAILURE_OTHER;
    }
}

std::optional<Page> fetchPage(const std::string &address, Clock::time_point deadline)
{
    CURL *easy = curl_easy_init();
    if (!easy)
        return std::nullopt;
    PageBody body;
    commonOptions(easy, deadline);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writePage);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::optional<Page> page;
    if (result != CURLE_OK || body.tooLarge || status < 200 || status >= 300) {
        t_failure = failureOf(result, status, body.tooLarge);
        t_failureStatus = int32_t(status);
    } else {
        page = Page{};
        page->html = std::move(body.bytes);
        const char *effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        page->address = effective ? effective : address;
        const char *type = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
        const std::string contentType = type ? lower(type) : std::string();
        const auto charset = contentType.find("charset=");
        if (charset != std::string::npos) {
            std::string name = contentType.substr(charset + 8);
            name = trimmed(name.substr(0, name.find(';')));
            name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
            page->charset = name;
        }
    }
    curl_easy_cleanup(easy);
    return page;
}

// A size a server announced, in bytes: 0 (unknown) when absent or beyond belief (a total of
// hundreds of digits reads as infinity).
double plausibleSize(double size)
{
    return size > 0 && size <= KW_ONLINE_VIDEO_MAX_STREAM_SIZE ? size : 0;
}

size_t readContentRange(char *data, size_t size, size_t count, void *user)
{
    const size_t length = size * count;
    const std::string line = lower(std::string(data, length));
    if (startsWith(line, "content-range:")) {
        const auto slash = line.find('/');
        if (slash != std::string::npos) {
            const std::string total = trimmed(line.substr(slash + 1));
            if (!total.empty() && std::isdigit(static_cast<unsigned char>(total[0])))
                *static_cast<double *>(user) = plausibleSize(strtod(total.c_str(), nullptr));
        }
    }
    return length;
}

// The sizing of one stream: a HEAD request, then, when that tells no length, a GET of the range
// 0-0 whose headers carry the total.
struct Sizing {
    size_t index = 0;          // into the addresses being sized
    CURL *easy = nullptr;
    bool ranged = false;
    double rangeTotal = 0;
    size_t received = 0;
};

size_t discardBody(char *, size_t size, size_t count, void *user)
{
    // A ranged request wants the headers only; a server sending the whole body is cut off.
    auto *sizing = static_cast<Sizing *>(user);
    sizing->received += size * count;
    return sizing->received > 1 ? 0 : size * count;
}

void startSizing(Sizing &sizing, const std::string &address, Clock::time_point deadline)
{
    curl_easy_reset(sizing.easy);
    commonOptions(sizing.easy, deadline);
    curl_easy_setopt(sizing.easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(sizing.easy, CURLOPT_PRIVATE, &sizing);
    if (!sizing.ranged) {
        curl_easy_setopt(sizing.easy, CURLOPT_NOBODY, 1L);
        return;
    }
    sizing.rangeTotal = 0;
    sizing.received = 0;
    curl_easy_setopt(sizing.easy, CURLOPT_RANGE, "0-0");
    curl_easy_setopt(sizing.easy, CURLOPT_HEADERFUNCTION, readContentRange);
    curl_easy_setopt(sizing.easy, CURLOPT_HEADERDATA, &sizing.rangeTotal);
    curl_easy_setopt(sizing.easy, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(sizing.easy, CURLOPT_WRITEDATA, &sizing);
}

// The size a finished request tells; 0 when it tells none.
double sizeOf(const Sizing &sizing, CURLcode result)
{
    long status = 0;
    curl_easy_getinfo(sizing.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(sizing.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (!sizing.ranged)
        return result == CURLE_OK && status >= 200 && status < 300 && length > 0 ? plausibleSize(double(length)) : 0;
    if (status == 206)
        return sizing.rangeTotal;
    if (status == 200 && length > 0)   // the range was ignored: the whole length
        return plausibleSize(double(length));
    return 0;
}

// The sizes of the addresses in bytes (0: unknown), asked for several at once until every
// answer is in, the deadline passes or the analysis is cancelled.
std::vector<double> streamSizes(const std::vector<std::string> &addresses, Clock::time_point deadline)
{
    std::vector<double> sizes(addresses.size(), 0.0);
    CURLM *multi = curl_multi_init();
    if (!multi)
        return sizes;
    std::deque<size_t> waiting;
    for (size_t i = 0; i < addresses.size(); ++i)
        waiting.push_back(i);
    std::vector<Sizing> slots(std::min(kParallelSizeRequests, addresses.size()));
    std::vector<Sizing *> idle;
    for (Sizing &slot : slots) {
        slot.easy = curl_easy_init();
        if (slot.easy)
            idle.push_back(&slot);
    }
    size_t running = 0;
    while ((running > 0 || (!waiting.empty() && !idle.empty())) && remainingMs(deadline) > 0 && !cancelled()) {
        while (!waiting.empty() && !idle.empty()) {
            Sizing *sizing = idle.back();
            idle.pop_back();
            sizing->index = waiting.front();
            waiting.pop_front();
            sizing->ranged = false;
            startSizing(*sizing, addresses[sizing->index], deadline);
            curl_multi_add_handle(multi, sizing->easy);
            ++running;
        }
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Sizing *sizing = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &sizing);
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(multi, sizing->easy);
            const double size = sizeOf(*sizing, result);
            if (size <= 0 && !sizing->ranged && remainingMs(deadline) > 0 && !cancelled()) {
                sizing->ranged = true;
                startSizing(*sizing, addresses[sizing->index], deadline);
                curl_multi_add_handle(multi, sizing->easy);
                continue;
            }
            sizes[sizing->index] = size;
            idle.push_back(sizing);
            --running;
        }
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, int(std::min<long>(kPollIntervalMs, std::max(1L, remainingMs(deadline)))),
                            nullptr);
    }
    for (Sizing &slot : slots) {
        if (!slot.easy)
            continue;
        curl_multi_remove_handle(multi, slot.easy);
        curl_easy_cleanup(slot.easy);
    }
    curl_multi_cleanup(multi);
    return sizes;
}

// The address resolved against the page; empty unless it is http or https.
std::string resolve(const std::string &base, const std::string &reference)
{
    const std::string text = trimmed(reference);
    if (text.empty())
        return {};
    CURLU *url = curl_url();
    std::string resolved;
    if (url && curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK
        && curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char *scheme = nullptr;
        char *full = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
            && curl_url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK) {
            const std::string name = lower(scheme);
            if (name == "http" || name == "https")
                resolved = full;
        }
        curl_free(scheme);
        curl_free(full);
    }
    curl_url_cleanup(url);
    return resolved;
}

// ---- Page reading ----

struct Candidate {
    std::string address;
    std::string mime;       // the type attribute or og:video:type, parameters included
    std::string height;
    bool audio = false;
};

struct PageInfo {
    std::string ogTitle;
    std::string title;
    bool haveTitle = false;
    std::string ogImage;
    std::string poster;
    std::string ogVideo;
    std::string ogVideoType;
    std::string ogDuration;
    std::vector<Candidate> candidates;
};

std::string attribute(xmlNode *node, const char *name)
{
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!value)
        return {};
    std::string text = reinterpret_cast<const char *>(value);
    xmlFree(value);
    return text;
}

bool hasAttribute(xmlNode *node, const char *name)
{
    return xmlHasProp(node, reinterpret_cast<const xmlChar *>(name)) != nullptr;
}

std::string name(xmlNode *node)
{
    return node && node->name ? lower(reinterpret_cast<const char *>(node->name)) : std::string();
}

// The leading digits of data-height, else of height.
std::string heightOf(xmlNode *node)
{
    for (const char *key : {"data-height", "height"}) {
        const std::string text = trimmed(attribute(node, key));
        size_t digits = 0;
        while (digits < text.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        if (digits > 0)
            return text.substr(0, digits);
    }
    return {};
}

void readElement(xmlNode *node, PageInfo &info)
{
    const std::string element = name(node);
    if (element == "title" && !info.haveTitle) {
        xmlChar *text = xmlNodeGetContent(node);
        info.title = text ? trimmed(reinterpret_cast<const char *>(text)) : std::string();
        info.haveTitle = true;
        xmlFree(text);
    } else if (element == "meta") {
        std::string property = lower(trimmed(attribute(node, "property")));
        if (property.empty())
            property = lower(trimmed(attribute(node, "name")));
        const std::string content = attribute(node, "content");
        auto take = [&](const char *key, std::string &slot) {
            if (property == key && slot.empty())
                slot = content;
        };
        take("og:title", info.ogTitle);
        take("og:image", info.ogImage);
        take("og:video", info.ogVideo);
        take("og:video:type", info.ogVideoType);
        take("og:video:duration", info.ogDuration);
    } else if (element == "video" || element == "audio") {
        const bool audio = element == "audio";
        if (!audio && info.poster.empty())
            info.poster = attribute(node, "poster");
        if (hasAttribute(node, "src"))
            info.candidates.push_back({attribute(node, "src"), attribute(node, "type"), audio ? "" : heightOf(node), audio});
    } else if (element == "source") {
        // The parser does not know <source> as an empty element, so consecutive sources nest:
        // the media element is the nearest ancestor that is not a source.
        xmlNode *media = node->parent;
        while (media && name(media) == "source")
            media = media->parent;
        const std::string parent = name(media);
        if (parent == "video" || parent == "audio") {
            const bool audio = parent == "audio";
            std::string height = audio ? std::string() : heightOf(node);
            if (!audio && height.empty())
                height = heightOf(media);
            info.candidates.push_back({attribute(node, "src"), attribute(node, "type"), height, audio});
        }
    }
}

void walk(xmlNode *node, PageInfo &info)
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            readElement(node, info);
            walk(node->children, info);
        }
    }
}

// ---- Stream description ----

std::string mimeBase(const std::string &mime)
{
    return lower(trimmed(mime.substr(0, mime.find(';'))));
}

std::string extensionOf(const std::string &address)
{
    std::string path = address.substr(0, address.find_first_of("?#"));
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lower(path.substr(dot + 1));
}

std::string containerOf(const std::string &mime, const std::string &address)
{
    static const std::pair<const char *, const char *> byMime[] = {
        {"video/mp4", "mp4"}, {"video/webm", "webm"}, {"video/x-flv", "flv"}, {"video/3gpp", "3gp"},
        {"video/ogg", "ogg"}, {"audio/mp4", "m4a"}, {"audio/x-m4a", "m4a"}, {"audio/webm", "webm"},
        {"audio/ogg", "ogg"}, {"audio/mpeg", "mp3"},
    };
    static const std::pair<const char *, const char *> byExtension[] = {
        {"mp4", "mp4"}, {"m4v", "mp4"}, {"webm", "webm"}, {"flv", "flv"}, {"3gp", "3gp"},
        {"m4a", "m4a"}, {"ogg", "ogg"}, {"ogv", "ogg"}, {"oga", "ogg"}, {"mp3", "mp3"},
    };
    const std::string base = mimeBase(mime);
    for (const auto &[type, container] : byMime) {
        if (base == type)
            return container;
    }
    const std::string extension = extensionOf(address);
    for (const auto &[suffix, container] : byExtension) {
        if (extension == suffix)
            return container;
    }
    return {};
}

// The short names of the codecs= parameter, in order.
std::vector<std::string> codecsOf(const std::string &mime)
{
    std::vector<std::string> names;
    const std::string text = lower(mime);
    const auto key = text.find("codecs=");
    if (key == std::string::npos)
        return names;
    std::string list = text.substr(key + 7);
    list = trimmed(list);
    if (!list.empty() && (list[0] == '"' || list[0] == '\'')) {
        const char quote = list[0];
        list = list.substr(1, list.find(quote, 1) == std::string::npos ? std::string::npos : list.find(quote, 1) - 1);
    } else {
        list = list.substr(0, list.find(';'));
    }
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string codec = trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (startsWith(codec, "mp4a"))
            names.push_back("aac");
        else if (startsWith(codec, "avc1"))
            names.push_back("h264");
        else if (codec == "vp8" || startsWith(codec, "vp8."))
            names.push_back("vp8");
        else if (codec == "vp9" || startsWith(codec, "vp09") || startsWith(codec, "vp9."))
            names.push_back("vp9");
        else if (codec == "opus")
            names.push_back("opus");
        else if (codec == "vorbis")
            names.push_back("vorbis");
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

bool isAudioCodec(const std::string &codec)
{
    return codec == "aac" || codec == "opus" || codec == "vorbis";
}

std::string codecOf(const Candidate &candidate, const std::string &address)
{
    const std::vector<std::string> codecs = codecsOf(candidate.mime);
    for (const std::string &codec : codecs) {
        if (isAudioCodec(codec) == candidate.audio)
            return codec;
    }
    if (!codecs.empty())
        return codecs.front();
    if (candidate.audio && (mimeBase(candidate.mime) == "audio/mp4" || extensionOf(address) == "m4a"))
        return "aac";
    return {};
}

// ---- Records ----

char *duplicate(const std::string &text)
{
    char *copy = static_cast<char *>(malloc(text.size() + 1));
    if (copy)
        memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void freeStream(online_video_stream *stream)
{
    if (!stream)
        return;
    if (stream->urls) {
        for (uint32_t i = 0; i < stream->url_count; ++i)
            free(stream->urls[i]);
        free(stream->urls);
    }
    free(stream);
}

online_video_info *analyse(const std::string &pageAddress)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnalysisDeadlineMs);
    const std::optional<Page> page = fetchPage(pageAddress, deadline);
    if (!page)
        return nullptr;
    PageInfo info;
    htmlDocPtr document = htmlReadMemory(page->html.data(), int(page->html.size()), page->address.c_str(),
                                         page->charset.empty() ? nullptr : page->charset.c_str(),
                                         HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (document) {
        walk(xmlDocGetRootElement(document), info);
        xmlFreeDoc(document);
    }

    auto *record = static_cast<online_video_info *>(calloc(1, sizeof(online_video_info)));
    if (!record)
        return nullptr;
    const std::string title = trimmed(info.ogTitle).empty() ? info.title : trimmed(info.ogTitle);
    copyField(record->title, cutUtf8(title, sizeof(record->title) - 1));
    std::vector<std::string> covers;
    for (const std::string &cover : {info.ogImage, info.poster}) {
        const std::string address = resolve(page->address, cover);
        if (!address.empty() && address.size() < sizeof(record->cover1))
            covers.push_back(address);
    }
    if (!covers.empty())
        copyField(record->cover1, covers[0]);
    if (covers.size() > 1)
        copyField(record->cover2, covers[1]);
    const long duration = strtol(trimmed(info.ogDuration).c_str(), nullptr, 10);
    record->duration = duration > 0 && duration < INT32_MAX ? int32_t(duration) : 0;

    if (!info.ogVideo.empty())
        info.candidates.push_back({info.ogVideo, info.ogVideoType, {}, false});
    // The streams the program will read: the first addresses, each once.
    std::vector<std::string> addresses;
    std::vector<const Candidate *> described;
    for (const Candidate &candidate : info.candidates) {
        if (addresses.size() >= KW_ONLINE_VIDEO_MAX_STREAMS)
            break;
        std::string address = resolve(page->address, candidate.address);
        if (address.empty() || std::find(addresses.begin(), addresses.end(), address) != addresses.end())
            continue;
        addresses.push_back(std::move(address));
        described.push_back(&candidate);
    }
    const std::vector<double> sizes = streamSizes(addresses, deadline);

    std::vector<online_video_stream *> streams;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::string &address = addresses[i];
        const Candidate &candidate = *described[i];
        auto *stream = static_cast<online_video_stream *>(calloc(1, sizeof(online_video_stream)));
        if (!stream)
            break;
        stream->size = sizes[i];
        copyField(stream->codec, codecOf(candidate, address));
        copyField(stream->container, containerOf(candidate.mime, address));
        copyField(stream->quality, candidate.audio ? std::string("audio") : candidate.height);
        stream->urls = static_cast<char **>(calloc(1, sizeof(char *)));
        if (stream->urls) {
            stream->urls[0] = duplicate(address);
            stream->url_count = 1;
        }
        streams.push_back(stream);
    }
    record->streams = static_cast<online_video_stream **>(calloc(streams.size() + 1, sizeof(online_video_stream *)));
    if (record->streams) {
        std::copy(streams.begin(), streams.end(), record->streams);
        record->stream_count = uint32_t(streams.size());
    } else {
        for (online_video_stream *stream : streams)
            freeStream(stream);
    }
    return record;
}

} // namespace

KW_EXPORT const char *GetVersion(void)
{
    return "Velmora onlinevideo 1.0 (HTML5 pages)";
}

KW_EXPORT unsigned char initialize(void)
{
    std::call_once(g_globalInit, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        xmlInitParser();
    });
    t_proxy[0] = '\0';
    t_cancelFlag = nullptr;
    g_initializeCount.fetch_add(1);
    return 1;
}

KW_EXPORT void SetProxy(const char *hostColonPort)
{
    snprintf(t_proxy, sizeof t_proxy, "%s", hostColonPort ? hostColonPort : "");
}

KW_EXPORT void SetCancelFlag(const int32_t *flag)
{
    t_cancelFlag = flag;
}

KW_EXPORT online_video_info *get_online_video_info_20120922(const char *pageAddress)
{
    t_failure = KW_ONLINE_VIDEO_FAILURE_NONE;
    t_failureStatus = 0;
    if (!pageAddress || g_initializeCount.load() <= 0)
        return nullptr;
    const std::string address = trimmed(pageAddress);
    const std::string scheme = lower(address.substr(0, address.find(':')));
    if (scheme != "http" && scheme != "https") {
        t_failure = KW_ONLINE_VIDEO_FAILURE_OTHER;
        return nullptr;
    }
    return analyse(address);
}

KW_EXPORT int32_t GetLastFailure(int32_t *httpStatus)
{
    if (httpStatus)
        *httpStatus = t_failureStatus;
    return t_failure;
}

KW_EXPORT void free_online_video_info_20120922(online_video_info *info)
{
    if (!info)
        return;
    if (info->streams) {
        for (uint32_t i = 0; i < info->stream_count; ++i)
            freeStream(info->streams[i]);
        free(info->streams);
    }
    free(info);
}

KW_EXPORT void uninstall(void)
{
    int count = g_initializeCount.load();
    while (count > 0 && !g_initializeCount.compare_exchange_weak(count, count - 1)) {
    }
}

KW_EXPORT int32_t GetStructVersion(void)
{
    return KW_ONLINE_VIDEO_STRUCT_VERSION;
}
