/*
 * Reaches units through libftdi over libusb. listDevices enumerates the devices and expands each
 * into one entry per interface, at most four, holding a libusb reference so the device outlives
 * the enumeration list. describe gives a usb:BUS-PORTS path, and openDevice claims one interface
 * and wraps its context in an FtdiPort. The port owns the ftdi context and frees it when
 * destroyed. Reads poll libftdi, which returns 0 while nothing has arrived. interrupt only sets a
 * flag, and each read or write attempt checks that flag first.
 */
#include <algorithm>
#include "link/libftdi/ftdi_driver.h"

#include <ftdi.h>
#include <libusb.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/platform.h"

namespace qmr::link {

namespace {

class FtdiPort : public Port {
public:
    FtdiPort(ftdi_context* ftdi, std::string description, std::string serial)
        : ftdi_(ftdi), description_(std::move(description)), serial_(std::move(serial)) {}
    ~FtdiPort() override
    {
        ftdi_usb_close(ftdi_);  // re-attaches ftdi_sio (module detach mode)
        ftdi_free(ftdi_);
    }

    bool write(const uint8_t* data, uint32_t n, uint32_t& written, uint64_t deadline) override
    {
        written = 0;
        if (stop_) return false;
        // libusb's bulk transfer time-out bounds a write the unit does not take.
        uint64_t now = platform::tickMs();
        // The remaining time becomes the USB write time-out in ms, kept between 1 and 600000; a
        // deadline already passed gives 1 ms. For example, a deadline 2500 ms ahead sets 2500.
        ftdi_->usb_write_timeout = static_cast<int>(std::clamp<uint64_t>(deadline > now ? deadline - now : 1, 1, 600000));
        int k = ftdi_write_data(ftdi_, data, static_cast<int>(n));
        if (k < 0) return false;
        written = static_cast<uint32_t>(k);
        return true;
    }

    bool read(uint8_t* data, uint32_t n, uint32_t& got, uint64_t deadline) override
    {
        got = 0;
        for (;;) {
            if (stop_) return false;
            // Each pass takes whatever libftdi has buffered. Between empty reads the loop sleeps
            // 200 µs, until data comes, the flag is set, or the deadline passes; the deadline case
            // returns true with got 0.
            int k = ftdi_read_data(ftdi_, data, static_cast<int>(n));
            if (k < 0) return false;
            if (k > 0) {
                got = static_cast<uint32_t>(k);
                return true;
            }
            // libftdi returns 0 when nothing has come yet.
            if (platform::tickMs() >= deadline) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    bool info(DeviceInfo& out) override
    {
        out = DeviceInfo{};
        // strncpy with size - 1 leaves the zeroed last byte as the terminator, so a long serial is
        // cut to 15 characters.
        std::strncpy(out.serial, serial_.c_str(), sizeof out.serial - 1);
        std::strncpy(out.description, description_.c_str(), sizeof out.description - 1);
        return true;
    }

    bool purgeReceive() override
    {
        uint8_t sink[512];
        // Reads until 20 ms pass with nothing, but for no more than 200 ms in all; a failed read
        // also ends the wait. Then libftdi's receive side is flushed.
        uint64_t end = platform::tickMs() + 200;
        for (;;) {
            uint32_t got = 0;
            uint64_t quiet = std::min(end, platform::tickMs() + 20);
            if (!read(sink, sizeof sink, got, quiet) || got == 0) break;
        }
        return ftdi_tciflush(ftdi_) == 0;
    }

    void dropReceived() override { ftdi_tciflush(ftdi_); }

    void interrupt() override { stop_ = true; }

private:
    ftdi_context* ftdi_;
    std::string description_, serial_;
    std::atomic<bool> stop_{false};
};

}  // namespace

std::vector<FtdiDevice> FtdiDriver::listDevices()
{
    std::vector<FtdiDevice> out;
    ftdi_context* ftdi = ftdi_new();
    if (!ftdi) return out;
    ftdi_device_list* list = nullptr;
    if (ftdi_usb_find_all(ftdi, &list, 0, 0) > 0) {
        for (ftdi_device_list* d = list; d; d = d->next) {
            char desc[64] = {}, serial[17] = {};
            if (ftdi_usb_get_strings2(ftdi, d->dev, nullptr, 0, desc, sizeof desc, serial, sizeof serial) < 0)
                continue;
            // When the configuration descriptor cannot be read, the device counts as one interface
            // and is listed without a letter suffix.
            int interfaces = 1;
            libusb_config_descriptor* cfg = nullptr;
            if (libusb_get_active_config_descriptor(d->dev, &cfg) == 0 && cfg) {
                interfaces = cfg->bNumInterfaces;
                libusb_free_config_descriptor(cfg);
            }
            // Shared by every interface entry of this device. The deleter drops the libusb
            // reference when the last entry goes, which keeps d->dev valid after ftdi_list_free
            // below.
            std::shared_ptr<void> device(libusb_ref_device(d->dev),
                                         [](void* p) { libusb_unref_device(static_cast<libusb_device*>(p)); });
            for (int i = 0; i < interfaces && i < 4; ++i) {
                FtdiDevice e;
                e.description = desc;
                // Suffixes follow the interface number: a two-interface device with product string
                // P gives the entries "P A" and "P B".
                if (interfaces > 1) {
                    e.description += ' ';
                    e.description += static_cast<char>('A' + i);
                }
                e.serial = serial;
                e.device = device;
                e.interface = i;
                out.push_back(std::move(e));
            }
        }
    }
    if (list) ftdi_list_free(&list);
    ftdi_free(ftdi);
    return out;
}

Listed FtdiDriver::describe(const FtdiDevice& d)
{
    // Whether another program holds it cannot be asked without claiming it.
    std::string path = "usb";
    if (auto* dev = static_cast<libusb_device*>(d.device.get())) {
        path += ":" + std::to_string(libusb_get_bus_number(dev)) + "-";
        uint8_t ports[8];
        int n = libusb_get_port_numbers(dev, ports, sizeof ports);
        for (int i = 0; i < n; ++i) path += (i ? "." : "") + std::to_string(ports[i]);
    }
    return {d.description, d.serial, path, -1};
}

std::unique_ptr<Port> FtdiDriver::openDevice(const FtdiDevice& e, std::string& problem)
{
    ftdi_context* ftdi = ftdi_new();
    if (!ftdi) return nullptr;
    // Detaches the kernel serial driver from the device while it is open; the destructor's close
    // re-attaches it.
    ftdi->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    ftdi_set_interface(ftdi, static_cast<ftdi_interface>(INTERFACE_A + e.interface));
    int rc = ftdi_usb_open_dev(ftdi, static_cast<libusb_device*>(e.device.get()));
    if (rc < 0) {
        problem = "USB device \"" + e.description + "\": " + ftdi_get_error_string(ftdi);
        if (rc == -8 || std::strstr(ftdi_get_error_string(ftdi), "ermission"))
            problem += " (install the udev rules from contrib/ and plug the unit in again)";
        ftdi_free(ftdi);
        return nullptr;
    }
    // A 2 ms latency timer shortens how long the chip holds a partly filled packet before sending
    // it. The flush then discards anything received before this open.
    ftdi_set_latency_timer(ftdi, 2);
    ftdi_tciflush(ftdi);
    return std::make_unique<FtdiPort>(ftdi, e.description, e.serial);
}

}  // namespace qmr::link
