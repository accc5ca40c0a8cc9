#include <cstdio>

int main() {
    std::puts("juicydig");
    return 0;
}
