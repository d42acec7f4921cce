#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

#include <cstring>

// The families whose builders exist, one line each (see the header), e.g.
//   extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvMKVBuilders;
// above the list and &kKWAVVideoArgvMKVBuilders in it. Addresses only, so the list is fixed
// before any code runs, whatever order the objects are initialised in.
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvH264Builders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvWMVBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvMKVBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvWEBMBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvASFBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgv3GPBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvDVBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvSWFBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvFLVBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvProResBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvMPEG4Builders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvMPEGBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWAVVideoArgvAudioBuilders;
extern const std::span<const KWArgvBuilderBinding> kKWDVDBackupArgvBuilders;

static const std::span<const KWArgvBuilderBinding> *const kFamilies[] = {
    &kKWAVVideoArgvH264Builders,
    &kKWAVVideoArgvWMVBuilders,
    &kKWAVVideoArgvMKVBuilders,
    &kKWAVVideoArgvWEBMBuilders,
    &kKWAVVideoArgvASFBuilders,
    &kKWAVVideoArgv3GPBuilders,
    &kKWAVVideoArgvDVBuilders,
    &kKWAVVideoArgvSWFBuilders,
    &kKWAVVideoArgvFLVBuilders,
    &kKWAVVideoArgvProResBuilders,
    &kKWAVVideoArgvMPEG4Builders,
    &kKWAVVideoArgvMPEGBuilders,
    &kKWAVVideoArgvAudioBuilders,
    &kKWDVDBackupArgvBuilders,
};

static std::span<const KWArgvBuilderBinding> s_testBindings;

static KWArgvAssembler findIn(std::span<const KWArgvBuilderBinding> bindings, const char *function)
{
    for (const KWArgvBuilderBinding &binding : bindings) {
        if (binding.function && std::strcmp(binding.function, function) == 0)
            return binding.builder;
    }
    return nullptr;
}

KWArgvAssembler KWRegisteredArgvBuilder(const char *function)
{
    if (!function)
        return nullptr;
    if (KWArgvAssembler builder = findIn(s_testBindings, function))
        return builder;
    for (const std::span<const KWArgvBuilderBinding> *family : kFamilies) {
        if (!family)
            continue;
        if (KWArgvAssembler builder = findIn(*family, function))
            return builder;
    }
    return nullptr;
}

QList<KWArgvBuilderBinding> KWArgvBuilderBindings()
{
    QList<KWArgvBuilderBinding> all(s_testBindings.begin(), s_testBindings.end());
    for (const std::span<const KWArgvBuilderBinding> *family : kFamilies) {
        if (family)
            all.append(QList<KWArgvBuilderBinding>(family->begin(), family->end()));
    }
    return all;
}

void KWSetArgvBuilderBindingsForTesting(std::span<const KWArgvBuilderBinding> bindings)
{
    s_testBindings = bindings;
}
