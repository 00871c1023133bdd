// placeholder until devpath lands
int main() { return 1; }
