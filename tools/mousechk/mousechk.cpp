// placeholder until mousechk lands
int main() { return 1; }
