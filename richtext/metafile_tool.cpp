// quorin-metafile: reads a Windows metafile on standard input and writes it as SVG on standard
// output. Usage: quorin-metafile wmf|emf. Exit status 0 on success. It runs as a process of its
// own so that a malformed metafile can only end this process, never the program that asked.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}
#include <emf2svg.h>

namespace {

constexpr size_t MaxInput = 32u * 1024 * 1024;

bool readAll(std::vector<unsigned char> &data)
{
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        if (data.size() + n > MaxInput)
            return false;
        data.insert(data.end(), buffer, buffer + n);
    }
    return !data.empty();
}

int convertWmf(std::vector<unsigned char> &data)
{
    wmfAPI *api = nullptr;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None)
        return 2;
    int status = 3;
    if (wmf_mem_open(api, data.data(), long(data.size())) == wmf_E_None) {
        wmfD_Rect bbox;
        if (wmf_scan(api, 0, &bbox) == wmf_E_None) {
            wmf_svg_t *svg = WMF_SVG_GetData(api);
            svg->out = wmf_stream_create(api, nullptr);
            svg->Description = const_cast<char *>("metafile");
            svg->bbox = bbox;
            unsigned int width = 0, height = 0;
            wmf_display_size(api, &width, &height, 96, 96);
            svg->width = width ? width : 100;
            svg->height = height ? height : 100;
            if (svg->out && wmf_play(api, 0, &bbox) == wmf_E_None) {
                char *out = nullptr;
                unsigned long length = 0;
                wmf_stream_destroy(api, svg->out, &out, &length);
                svg->out = nullptr;
                if (out && length > 0) {
                    fwrite(out, 1, length, stdout);
                    status = 0;
                }
            }
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    return status;
}

int convertEmf(std::vector<unsigned char> &data)
{
    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    options.nameSpace = const_cast<char *>("");
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char *out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(reinterpret_cast<char *>(data.data()), data.size(), &out, &length, &options);
    if (!ok || !out || length == 0) {
        std::free(out);
        return 3;
    }
    fwrite(out, 1, length, stdout);
    std::free(out);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 1;
    // A converter that loops is stopped by the system after a few seconds of work.
    struct rlimit cpu = {5, 6};
    setrlimit(RLIMIT_CPU, &cpu);
    std::vector<unsigned char> data;
    if (!readAll(data))
        return 1;
    const std::string kind = argv[1];
    if (kind == "wmf")
        return convertWmf(data);
    if (kind == "emf")
        return convertEmf(data);
    return 1;
}
