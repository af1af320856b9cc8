// The hardware encoder library over the system's Vulkan loader: instance, adapter choice, the encode
// queue, the logical device and the adapter's encode capability records.

// The encode queue bits and codec operations are still marked provisional in the Debian 12 headers; their
// values are those of the released extensions.
#define VK_ENABLE_BETA_EXTENSIONS
#include <vulkan/vulkan.h>

#include "krev_core/logging.hpp"
#include "krev_minimap_renderer/encoder/gpu.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace krev_minimap_renderer::encoder::gpu {
namespace {

constexpr std::string_view kLogTarget = "krev_minimap_renderer::encoder";

constexpr std::array<const char*, 4> kEncodeExtensions = {"VK_KHR_video_queue", "VK_KHR_video_encode_queue",
                                                          "VK_KHR_video_encode_h264", "VK_KHR_video_encode_h265"};

// A VkResult in the form Vulkan's own tools print it.
std::string result_text(VkResult result) {
  switch (result) {
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "ERROR_DEVICE_LOST";
    case VK_ERROR_LAYER_NOT_PRESENT: return "ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_TOO_MANY_OBJECTS: return "ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_UNKNOWN: return "ERROR_UNKNOWN";
    default: return fmt::format("VkResult({})", static_cast<int>(result));
  }
}

// The released layout of the encode capabilities, which the Debian 12 headers predate; only
// maxQualityLevels is read.
struct EncodeCapabilitiesRecord {
  VkStructureType sType;
  void* pNext;
  VkFlags flags;
  VkFlags rateControlModes;
  std::uint32_t maxRateControlLayers;
  std::uint64_t maxBitrate;
  std::uint32_t maxQualityLevels;
  VkExtent2D encodeInputPictureGranularity;
  VkFlags supportedEncodeFeedbackFlags;
};

// A codec's own capability structure, which the driver fills; nothing of it is read, so a generous
// zeroed block stands in for whichever layout the driver writes.
struct alignas(8) CodecCapabilitiesBlock {
  VkStructureType sType;
  void* pNext;
  std::array<std::byte, 496> rest{};
};

// The codec profile structure has the same three fields for H.264 and H.265.
struct CodecProfileInfo {
  VkStructureType sType;
  const void* pNext;
  std::uint32_t stdProfileIdc;
};

std::optional<EncodeCapability> query_capability(VkInstance instance, VkPhysicalDevice adapter,
                                                 VkVideoCodecOperationFlagBitsKHR operation,
                                                 VkStructureType profile_type, VkStructureType caps_type,
                                                 std::uint32_t profile_idc) {
  auto query = reinterpret_cast<PFN_vkGetPhysicalDeviceVideoCapabilitiesKHR>(
      vkGetInstanceProcAddr(instance, "vkGetPhysicalDeviceVideoCapabilitiesKHR"));
  if (query == nullptr) return std::nullopt;
  CodecProfileInfo codec_profile{profile_type, nullptr, profile_idc};
  VkVideoProfileInfoKHR profile{};
  profile.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR;
  profile.pNext = &codec_profile;
  profile.videoCodecOperation = operation;
  profile.chromaSubsampling = VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR;
  profile.lumaBitDepth = VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR;
  profile.chromaBitDepth = VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR;

  CodecCapabilitiesBlock codec_caps{caps_type, nullptr};
  EncodeCapabilitiesRecord encode_caps{};
  encode_caps.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_CAPABILITIES_KHR;
  encode_caps.pNext = &codec_caps;
  VkVideoCapabilitiesKHR caps{};
  caps.sType = VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR;
  caps.pNext = &encode_caps;
  if (query(adapter, &profile, &caps) != VK_SUCCESS) return std::nullopt;
  return EncodeCapability{std::max<std::uint32_t>(encode_caps.maxQualityLevels, 1)};
}

std::optional<std::uint32_t> encode_queue_family(VkPhysicalDevice adapter) {
  std::uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(adapter, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(adapter, &count, families.data());
  for (std::uint32_t i = 0; i < count; ++i) {
    if ((families[i].queueFlags & VK_QUEUE_VIDEO_ENCODE_BIT_KHR) != 0) return i;
  }
  return std::nullopt;
}

int type_rank(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 3;
    default: return 4;
  }
}

class VulkanDevice final : public HwEncodeDevice {
 public:
  VulkanDevice(VkInstance instance, VkDevice device, std::string name)
      : instance_(instance), device_(device), name_(std::move(name)) {}
  ~VulkanDevice() override {
    vkDestroyDevice(device_, nullptr);
    vkDestroyInstance(instance_, nullptr);
  }
  VulkanDevice(const VulkanDevice&) = delete;
  VulkanDevice& operator=(const VulkanDevice&) = delete;

  const std::string& adapter_name() const override { return name_; }
  // This build opens encode devices but records no encode sessions, so it offers no codec: an export then
  // takes the CPU instead of failing on a GPU encoder that cannot start. The adapter's own records are
  // logged when the device opens.
  const EncodeCapabilities& capabilities() const override { return offered_; }

  std::expected<std::unique_ptr<HwCodecEncoder>, std::string> create_encoder(const HwEncoderConfig&) override {
    return std::unexpected(std::string(kUnsupportedEncoderText));
  }

 private:
  VkInstance instance_;
  VkDevice device_;
  std::string name_;
  EncodeCapabilities offered_;
};

// The loader loads every installed driver for each instance and unloads them with the last one; loading and
// relocating them again (a software rasteriser pulls in a whole compiler) takes far longer than a probe itself.
// One instance made while the first probe's instance lives keeps them loaded for the process; every probe still
// opens its own instance and device, so adapters that come or go are seen at the next probe.
void keep_drivers_loaded(const VkInstanceCreateInfo& info) {
  static const VkInstance kept = [&] {
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return VkInstance{VK_NULL_HANDLE};
    return instance;
  }();
  (void)kept;
}

class VulkanVideoLibrary final : public HwVideoLibrary {
 public:
  std::expected<std::shared_ptr<HwEncodeDevice>, VulkanInitError> open() const override {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "quillhaven";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo instance_info{};
    instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instance_info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (const VkResult rc = vkCreateInstance(&instance_info, nullptr, &instance); rc != VK_SUCCESS) {
      return std::unexpected(VulkanInitError(VulkanInitError::Kind::Instance, result_text(rc)));
    }
    keep_drivers_loaded(instance_info);
    // Released with the instance on every early return below.
    struct InstanceGuard {
      VkInstance instance;
      ~InstanceGuard() {
        if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
      }
    } guard{instance};

    std::uint32_t count = 0;
    VkResult rc = vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> adapters(count);
    if (rc == VK_SUCCESS && count > 0) rc = vkEnumeratePhysicalDevices(instance, &count, adapters.data());
    if (rc != VK_SUCCESS && rc != VK_INCOMPLETE) {
      return std::unexpected(VulkanInitError(VulkanInitError::Kind::Adapter, result_text(rc)));
    }
    adapters.resize(count);
    if (adapters.empty()) {
      return std::unexpected(VulkanInitError(VulkanInitError::Kind::Adapter, "NoSuitableDevice"));
    }
    // An adapter with an encode queue first, then discrete before integrated before the rest.
    const auto rank = [](VkPhysicalDevice adapter) {
      VkPhysicalDeviceProperties props{};
      vkGetPhysicalDeviceProperties(adapter, &props);
      return std::pair{encode_queue_family(adapter).has_value() ? 0 : 1, type_rank(props.deviceType)};
    };
    const VkPhysicalDevice adapter = *std::min_element(
        adapters.begin(), adapters.end(), [&](VkPhysicalDevice a, VkPhysicalDevice b) { return rank(a) < rank(b); });
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(adapter, &props);
    std::string name(props.deviceName, strnlen(props.deviceName, sizeof props.deviceName));

    const auto family = encode_queue_family(adapter);
    if (!family) return std::unexpected(VulkanInitError(VulkanInitError::Kind::NoEncodeSupport, name));

    std::uint32_t extension_count = 0;
    vkEnumerateDeviceExtensionProperties(adapter, nullptr, &extension_count, nullptr);
    std::vector<VkExtensionProperties> offered(extension_count);
    vkEnumerateDeviceExtensionProperties(adapter, nullptr, &extension_count, offered.data());
    offered.resize(extension_count);
    std::vector<const char*> enabled;
    for (const char* wanted : kEncodeExtensions) {
      const bool has = std::any_of(offered.begin(), offered.end(), [&](const VkExtensionProperties& e) {
        return std::strcmp(e.extensionName, wanted) == 0;
      });
      if (has) enabled.push_back(wanted);
    }

    const float priority = 1.0F;
    VkDeviceQueueCreateInfo queue{};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = *family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo device_info{};
    device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    device_info.queueCreateInfoCount = 1;
    device_info.pQueueCreateInfos = &queue;
    device_info.enabledExtensionCount = static_cast<std::uint32_t>(enabled.size());
    device_info.ppEnabledExtensionNames = enabled.data();
    VkDevice device = VK_NULL_HANDLE;
    if (const VkResult created = vkCreateDevice(adapter, &device_info, nullptr, &device); created != VK_SUCCESS) {
      return std::unexpected(VulkanInitError(VulkanInitError::Kind::Device, result_text(created)));
    }

    EncodeCapabilities caps;
    const auto h264 = [&](std::uint32_t idc) {
      return query_capability(instance, adapter, VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_EXT,
                              VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PROFILE_INFO_EXT,
                              VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_CAPABILITIES_EXT, idc);
    };
    caps.h264_baseline = h264(STD_VIDEO_H264_PROFILE_IDC_BASELINE);
    caps.h264_main = h264(STD_VIDEO_H264_PROFILE_IDC_MAIN);
    caps.h264_high = h264(STD_VIDEO_H264_PROFILE_IDC_HIGH);
    caps.h265 = query_capability(instance, adapter, VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_EXT,
                                 VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PROFILE_INFO_EXT,
                                 VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_CAPABILITIES_EXT, STD_VIDEO_H265_PROFILE_IDC_MAIN);
    krev_core::logging::get(kLogTarget)
        ->debug("Vulkan encode device opened adapter={} h264_baseline={} h264_main={} h264_high={} h265={}", name,
                caps.h264_baseline.has_value(), caps.h264_main.has_value(), caps.h264_high.has_value(),
                caps.h265.has_value());
    guard.instance = VK_NULL_HANDLE;
    return std::make_shared<VulkanDevice>(instance, device, std::move(name));
  }
};

}  // namespace

const HwVideoLibrary& vulkan_video_library() {
  static const VulkanVideoLibrary library;
  return library;
}

}  // namespace krev_minimap_renderer::encoder::gpu
