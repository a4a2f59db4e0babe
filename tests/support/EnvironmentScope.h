#pragma once
// Environment variables set for one test and given back their earlier
// values (or unset again) when the scope ends, latest first.

#include <cstdlib>
#include <string>
#include <vector>

class TEnvironmentScope {
 public:
  TEnvironmentScope() = default;
  TEnvironmentScope(const TEnvironmentScope &) = delete;
  TEnvironmentScope &operator=(const TEnvironmentScope &) = delete;
  ~TEnvironmentScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        unsetenv(it->name.c_str());
    }
  }
  // An empty value unsets the variable.
  void set(const char *name, const std::string &value) {
    const char *old = std::getenv(name);
    saved_.push_back({name, old ? old : "", old != nullptr});
    if (value.empty())
      unsetenv(name);
    else
      setenv(name, value.c_str(), 1);
  }

 private:
  struct TSaved {
    std::string name, value;
    bool had;
  };
  std::vector<TSaved> saved_;
};
