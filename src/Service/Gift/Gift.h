// One entry of the gift catalogue: code, display name, picture address on the platform, the downloaded picture
// (empty until a download succeeded) and the price. A plain value.
//
// Threads: a value; whoever holds one owns it.
#pragma once

#include <cstdint>
#include <string>

class Gift {
public:
    Gift() = default;
    Gift(std::string id, std::string name, std::string pic, std::string local, int32_t price)
        : id_(std::move(id)), name_(std::move(name)), pic_(std::move(pic)), local_(std::move(local)), price_(price) {}

    const std::string& GetId() const { return id_; }
    void SetId(const std::string& id) { id_ = id; }
    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    const std::string& GetPic() const { return pic_; }
    void SetPic(const std::string& pic) { pic_ = pic; }
    const std::string& GetLocal() const { return local_; }
    void SetLocal(const std::string& local) { local_ = local; }
    int32_t GetPrice() const { return price_; }
    void SetPrice(int32_t price) { price_ = price; }

    bool operator==(const Gift&) const = default;

private:
    std::string id_;
    std::string name_;
    std::string pic_;
    std::string local_;
    int32_t price_ = 0;
};
